#pragma once

// The ways a user or the system ends a command-line program from outside, and one handler for all
// of them, so that a save in progress can clean up and the program end with a known exit code.

namespace velto::platform {

enum class TInterrupt {
    Interrupt, // SIGINT; Windows: Ctrl+C
    Terminate, // SIGTERM; Windows: system shutdown or log-off
    HangUp,    // SIGHUP; Windows: the console window closed
    Quit,      // SIGQUIT; Windows: Ctrl+Break
};

// The exit code after an interrupt: 128 + the POSIX signal number (130, 143, 129, 131), the same on
// every system so that scripts can tell.
int ExitCodeOf(TInterrupt interrupt);

// The POSIX name, for messages: "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT".
const char* NameOf(TInterrupt interrupt);

// Called once when an interrupt arrives, in a signal handler's context (or a Windows console
// control handler's thread): it may only do what is async-signal-safe.
using TInterruptHandler = void (*)(TInterrupt interrupt) noexcept;

// Installs the handler for every TInterrupt. When one arrives: the terminal gets its echo back
// (see TEchoOff), the handler runs, and the process ends at once with ExitCodeOf (no destructors,
// no atexit). An interrupt the caller's parent ignores (nohup) stays ignored. On POSIX, SIGTSTP
// at a prompt gives the terminal its echo back while the program is stopped. The Windows
// implementation uses SetConsoleCtrlHandler and ends with _exit/ExitProcess.
void InstallInterruptHandler(TInterruptHandler handler);

} // namespace velto::platform
