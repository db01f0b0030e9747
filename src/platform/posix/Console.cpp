#include "platform/Console.h"

#include "platform/internal/Terminal.h"

#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace velto::platform {

namespace {

// The terminal's settings while echo is off, for the signal handlers to put back, and the quiet
// ones, for a program continued after a stop.
volatile std::sig_atomic_t terminalChanged = 0;
termios terminalBefore{};
termios terminalQuiet{};

} // namespace

namespace posix {

void RestoreTerminal() noexcept {
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBefore);
    }
}

void QuietTerminalAgain() noexcept {
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalQuiet);
    }
}

} // namespace posix

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

TEchoOff::TEchoOff() {
    termios before{};
    if (::tcgetattr(STDIN_FILENO, &before) != 0) {
        return;
    }
    terminalBefore = before;
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    terminalQuiet = quiet;
    terminalChanged = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    FActive = true;
}

TEchoOff::~TEchoOff() {
    if (FActive) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminalBefore);
        terminalChanged = 0;
    }
}

void WriteToStderrNow(const char* text) noexcept {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) {
            return;
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void AttachToParentConsole() {
    // A program started from a terminal shares it already.
}

} // namespace velto::platform
