#include "platform/Interrupts.h"
#include "platform/Console.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace velto::platform {
namespace {

void sayWhich(TInterrupt interrupt) noexcept {
    WriteToStderrNow("handled ");
    WriteToStderrNow(NameOf(interrupt));
}

struct Ending {
    int exitCode = -1; // -1: killed by a signal, or did not exit
    std::string err;
};

// Runs `body` in a child whose stderr is captured; what the child's end was.
template <class Body> Ending inChild(Body body) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        body();
        ::_exit(99);
    }
    ::close(pipeFds[1]);
    Ending ending;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        ending.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
        ending.exitCode = WEXITSTATUS(status);
    }
    return ending;
}

struct InterruptCase {
    const char* label;
    TInterrupt interrupt;
    int signal;
    const char* name;
    int exitCode;
};

const InterruptCase kInterrupts[] = {
    {"Ctrl-C", TInterrupt::Interrupt, SIGINT, "SIGINT", 130},
    {"terminate", TInterrupt::Terminate, SIGTERM, "SIGTERM", 143},
    {"hang-up", TInterrupt::HangUp, SIGHUP, "SIGHUP", 129},
    {"quit", TInterrupt::Quit, SIGQUIT, "SIGQUIT", 131},
};

class InterruptTest : public testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptTest, NameAndExitCode) {
    const InterruptCase& c = GetParam();
    EXPECT_STREQ(NameOf(c.interrupt), c.name);
    EXPECT_EQ(ExitCodeOf(c.interrupt), c.exitCode);
}

// The handler runs once, told which interrupt came, and the process ends with its exit code.
TEST_P(InterruptTest, HandlerRunsThenTheProcessEnds) {
    const InterruptCase& c = GetParam();
    const Ending ending = inChild([&] {
        InstallInterruptHandler(sayWhich);
        ::raise(c.signal);
    });
    EXPECT_EQ(ending.exitCode, c.exitCode);
    EXPECT_EQ(ending.err, std::string("handled ") + c.name);
}

// nohup: an interrupt the parent set to be ignored stays ignored.
TEST_P(InterruptTest, AnIgnoredInterruptStaysIgnored) {
    const InterruptCase& c = GetParam();
    const Ending ending = inChild([&] {
        ::signal(c.signal, SIG_IGN);
        InstallInterruptHandler(sayWhich);
        ::raise(c.signal);
        ::_exit(7);
    });
    EXPECT_EQ(ending.exitCode, 7);
    EXPECT_EQ(ending.err, "");
}

INSTANTIATE_TEST_SUITE_P(All, InterruptTest, testing::ValuesIn(kInterrupts), test::NameFromLabel());

// Without a terminal there is no echo to turn off, and nothing is changed.
TEST(EchoOff, NothingWithoutATerminal) {
    const Ending ending = inChild([] {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0 || ::dup2(pipeFds[0], STDIN_FILENO) < 0) {
            ::_exit(3);
        }
        const TEchoOff quiet;
        ::_exit(StdinIsTerminal() ? 1 : quiet.Active() ? 2 : 0);
    });
    EXPECT_EQ(ending.exitCode, 0) << "1: a pipe taken for a terminal, 2: echo turned off on a pipe";
}

} // namespace
} // namespace velto::platform
