#include "platform/Interrupts.h"

#include "platform/internal/Terminal.h"

#include <cerrno>
#include <initializer_list>
#include <signal.h>
#include <unistd.h>

namespace velto::platform {

namespace {

TInterruptHandler installed = nullptr;

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

TInterrupt interruptOf(int signal) {
    return signal == SIGINT    ? TInterrupt::Interrupt
           : signal == SIGTERM ? TInterrupt::Terminate
           : signal == SIGQUIT ? TInterrupt::Quit
                               : TInterrupt::HangUp;
}

extern "C" void onInterrupt(int signal) {
    posix::RestoreTerminal();
    const TInterrupt interrupt = interruptOf(signal);
    if (installed != nullptr) {
        installed(interrupt);
    }
    ::_exit(ExitCodeOf(interrupt));
}

// Ctrl-Z at a prompt: the shell gets its terminal back as it was, and the prompt its silence when
// the program is continued in the foreground.
extern "C" void onStop(int) {
    const int savedErrno = errno;
    posix::RestoreTerminal();
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &ours);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    ::raise(SIGTSTP);
    // Pending until unblocked: the program stops here and goes on after SIGCONT.
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    posix::QuietTerminalAgain();
    errno = savedErrno;
}

} // namespace

void InstallInterruptHandler(TInterruptHandler handler) {
    installed = handler;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEnding) {
        sigaddset(&action.sa_mask, signal);
    }
    sigaddset(&action.sa_mask, SIGTSTP);
    struct sigaction stop = action;
    stop.sa_handler = onStop;
    // A prompt's read goes on after the stop instead of failing.
    stop.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
        struct sigaction before {};
        // A signal the caller ignores (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, signal == SIGTSTP ? &stop : &action, nullptr);
    }
}

} // namespace velto::platform
