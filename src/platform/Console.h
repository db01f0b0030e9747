#pragma once

// The console of a command-line program: whether input comes from a person at a terminal, input
// without echo for a secret, and a write to stderr that a signal handler may make.

namespace velto::platform {

// Whether stdin is a terminal (POSIX isatty; Windows: a console, GetConsoleMode succeeds).
bool StdinIsTerminal();

// While it lives, what is typed at the terminal on stdin is not shown; the terminal's settings
// come back when it goes, and also when an interrupt ends the program (Interrupts.h) or, on POSIX,
// while the program is stopped (Ctrl-Z). Does nothing when stdin is no terminal. One at a time.
// The Windows implementation clears ENABLE_ECHO_INPUT with SetConsoleMode on the input handle.
class TEchoOff {
public:
    TEchoOff();
    ~TEchoOff();
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

    // Whether echo was on a terminal and is off now.
    bool Active() const { return FActive; }

private:
    bool FActive = false;
};

// A window program on Windows has no console: when its stdout is no file or pipe either, this
// attaches it to the console of the program that started it (a command prompt), if there is one,
// so that what it prints to stdout and stderr appears there. Does nothing elsewhere.
void AttachToParentConsole();

// Writes the text to stderr unbuffered; safe in a signal handler (and in a Windows console
// control handler). Nothing is reported: there is nowhere left to report to.
void WriteToStderrNow(const char* text) noexcept;

} // namespace velto::platform
