#include "platform/Interrupts.h"

namespace velto::platform {

// The POSIX numbers on every system, so that a script tells the interrupts apart the same way.
int ExitCodeOf(TInterrupt interrupt) {
    switch (interrupt) {
    case TInterrupt::Interrupt:
        return 128 + 2;
    case TInterrupt::Terminate:
        return 128 + 15;
    case TInterrupt::HangUp:
        return 128 + 1;
    case TInterrupt::Quit:
        return 128 + 3;
    }
    return 128 + 15;
}

const char* NameOf(TInterrupt interrupt) {
    switch (interrupt) {
    case TInterrupt::Interrupt:
        return "SIGINT";
    case TInterrupt::Terminate:
        return "SIGTERM";
    case TInterrupt::HangUp:
        return "SIGHUP";
    case TInterrupt::Quit:
        return "SIGQUIT";
    }
    return "SIGTERM";
}

} // namespace velto::platform
