#include "platform/Interrupts.h"

#include "platform/windows/ConsoleEvents.h"
#include "platform/windows/ConsoleState.h"

#include <windows.h>

#include <atomic>

namespace velto::platform {

namespace {

std::atomic<TInterruptHandler> gHandler{nullptr};

} // namespace

// Runs on a thread the system starts for the event. Ctrl+C, Ctrl+Break and closing the console
// end the program like SIGINT, SIGQUIT and SIGHUP do elsewhere.
BOOL WINAPI windows::OnConsoleEvent(DWORD event) {
    TInterrupt interrupt = TInterrupt::Interrupt;
    switch (event) {
    case CTRL_C_EVENT:
        interrupt = TInterrupt::Interrupt;
        break;
    case CTRL_BREAK_EVENT:
        interrupt = TInterrupt::Quit;
        break;
    case CTRL_CLOSE_EVENT:
        interrupt = TInterrupt::HangUp;
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        interrupt = TInterrupt::Terminate;
        break;
    default:
        return FALSE;
    }
    windows::GiveEchoBack();
    if (const TInterruptHandler handler = gHandler.load()) {
        handler(interrupt);
    }
    // At once, without destructors or atexit handlers: the main thread may be in the middle of
    // anything.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(ExitCodeOf(interrupt)));
    return TRUE;
}

void InstallInterruptHandler(TInterruptHandler handler) {
    gHandler.store(handler);
    // A console that started us with Ctrl+C ignored (start /b, a service) keeps it ignored.
    ::SetConsoleCtrlHandler(windows::OnConsoleEvent, TRUE);
}

} // namespace velto::platform
