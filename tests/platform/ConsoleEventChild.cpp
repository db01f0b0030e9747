// Started by InterruptsWindowsTest: installs the interrupt handler, then hands the console event
// named on the command line to it from a thread of its own, as Windows does.

#include "platform/Console.h"
#include "platform/Interrupts.h"
#include "platform/windows/ConsoleEvents.h"

#include <cstdlib>
#include <thread>

namespace {

void sayWhich(velto::platform::TInterrupt interrupt) noexcept {
    velto::platform::WriteToStderrNow("handled ");
    velto::platform::WriteToStderrNow(velto::platform::NameOf(interrupt));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    velto::platform::InstallInterruptHandler(sayWhich);
    const DWORD event = std::strtoul(argv[1], nullptr, 10);
    std::thread([event] { velto::platform::windows::OnConsoleEvent(event); }).join();
    // Reached only when the event was left to the next handler.
    return 7;
}
