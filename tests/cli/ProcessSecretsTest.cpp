// Where a running velto-config's secrets could go besides the file: a core dump, another process
// of the same user, a terminal left without echo after a signal at a prompt.
#include "support/ProcessFacts.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace velto {
namespace {

namespace fs = std::filesystem;

fs::path example() {
    return test::SharedTestData() / "config" / "example.xml";
}

int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// velto-config `set FILE dbConnections[1].password`, waiting for the value on a named pipe, as
// the given user. Its folder, file and keys are that user's.
class WaitingForPassword {
public:
    explicit WaitingForPassword(uid_t user) {
        const fs::path file = FFolder.write("RestServerConfig.xml", test::ReadFile(example()));
        const fs::path keys = FFolder.write("keys.conf", test::ReadFile(test::TestKeyFile()));
        fs::permissions(keys, fs::perms::owner_read | fs::perms::owner_write);
        const fs::path pipe = FFolder / "value";
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        for (const fs::path& p : {FFolder.path(), file, keys, pipe}) {
            EXPECT_EQ(::chown(p.c_str(), user, user), 0);
        }
        // This end both reads and writes, so that opening the other does not wait; closing it ends
        // the program's input.
        FPipe = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
        const int input = ::open(pipe.c_str(), O_RDONLY);
        FPid = test::StartProgramAs(
            user,
            {VELTO_CONFIG_EXE, "set", file.string(), "dbConnections[1].password", "--keys", keys.string()},
            input);
        ::close(input);
    }

    ~WaitingForPassword() {
        if (FPipe >= 0) {
            ::close(FPipe);
        }
        if (FPid > 0) {
            ::waitpid(FPid, nullptr, 0);
        }
    }

    pid_t pid() const { return FPid; }

    // The input ends without a value: the program refuses and ends.
    int finish() {
        ::close(FPipe);
        FPipe = -1;
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
        return exitCodeOf(status);
    }

private:
    test::TempFolder FFolder;
    pid_t FPid = -1;
    int FPipe = -1;
};

// The limits are set first thing, so by the time it waits for input they are there to be read.
TEST(CoreDumps, OffWhileTheProgramHoldsSecrets) {
    const bool root = ::geteuid() == 0;
    WaitingForPassword program(root ? test::kThrowawayUid : ::getuid());
    ASSERT_GT(program.pid(), 0);
    // Until then the limits are the test's own.
    ASSERT_TRUE(test::WaitUntil([&] { return test::ProgramOf(program.pid()) == VELTO_CONFIG_EXE; }));
    EXPECT_TRUE(test::WaitUntil([&] { return test::CoreLimitOf(program.pid()) == 0ULL; }))
        << "core file limit " << test::CoreLimitOf(program.pid()).value_or(42);
    if (root) {
        // Not dumpable: its /proc files are root's, though it runs as another user.
        EXPECT_EQ(test::RealUidOf(program.pid()), test::kThrowawayUid);
        EXPECT_TRUE(test::WaitUntil([&] { return test::ProcFilesOwnerOf(program.pid()) == 0u; }));
    }
    EXPECT_EQ(program.finish(), 1);
    if (!root) {
        GTEST_SKIP() << "not root: whether the program can be dumped is seen only as another user";
    }
}

// The program at a prompt on a pseudo-terminal of its own, in the foreground process group of
// the terminal's session and with a parent in that session (a keeper process that waits for it),
// as under a shell: only then does SIGTSTP stop it.
class AtPrompt {
public:
    explicit AtPrompt(const fs::path& file) {
        int pids[2];
        EXPECT_EQ(::pipe(pids), 0);
        const std::string exe = VELTO_CONFIG_EXE;
        const std::string keys = test::TestKeyFile().string();
        FKeeper = ::forkpty(&FMaster, nullptr, nullptr, nullptr);
        if (FKeeper == 0) {
            ::close(pids[0]);
            const pid_t program = ::fork();
            if (program == 0) {
                ::setpgid(0, 0);
                sigset_t ttou;
                sigemptyset(&ttou);
                sigaddset(&ttou, SIGTTOU);
                ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
                ::tcsetpgrp(STDIN_FILENO, ::getpid());
                ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
                const char* argv[] = {exe.c_str(), "set",        file.c_str(), "dbConnections[1].password",
                                      "--keys",    keys.c_str(), nullptr};
                ::execv(exe.c_str(), const_cast<char* const*>(argv));
                ::_exit(127);
            }
            ::setpgid(program, program);
            (void)!::write(pids[1], &program, sizeof program);
            int status = 0;
            ::waitpid(program, &status, 0);
            ::_exit(exitCodeOf(status));
        }
        ::close(pids[1]);
        if (::read(pids[0], &FProgram, sizeof FProgram) != sizeof FProgram) {
            FProgram = -1;
        }
        ::close(pids[0]);
    }

    ~AtPrompt() {
        if (FKeeper > 0) {
            if (FProgram > 0) {
                ::kill(FProgram, SIGKILL);
            }
            ::waitpid(FKeeper, nullptr, 0);
        }
        ::close(FMaster);
    }

    pid_t program() const { return FProgram; }

    // Reads what the program shows until `text` appears; false when it never does.
    bool waitFor(const std::string& text) {
        char buffer[512];
        while (FScreen.find(text, FSeen) == std::string::npos) {
            pollfd p{FMaster, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) {
                return false;
            }
            const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            FScreen.append(buffer, static_cast<std::size_t>(n));
        }
        FSeen = FScreen.find(text, FSeen) + text.size();
        return true;
    }

    void type(const std::string& line) { (void)!::write(FMaster, line.data(), line.size()); }

    // The terminal's echo, as the shell would find it (the master reads the terminal's settings).
    bool echo() const {
        termios settings{};
        return ::tcgetattr(FMaster, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    int exitCode() {
        int status = 0;
        ::waitpid(FKeeper, &status, 0);
        FKeeper = -1;
        return exitCodeOf(status);
    }

    const std::string& screen() const { return FScreen; }

private:
    int FMaster = -1;
    pid_t FKeeper = -1;
    pid_t FProgram = -1;
    std::string FScreen;
    std::size_t FSeen = 0;
};

// `set` of a password on a terminal, waiting at its prompt with echo off.
class SignalAtPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(run.program(), 0);
        ASSERT_TRUE(run.waitFor("New value of dbConnections[1].password: ")) << run.screen();
        ASSERT_FALSE(run.echo());
    }

    test::TempFolder folder;
    const fs::path file = folder.write("RestServerConfig.xml", test::ReadFile(example()));
    AtPrompt run{file};
};

// Ctrl-\ at a prompt ends the program as Ctrl-C does: terminal restored, temporaries gone, 131.
TEST_F(SignalAtPrompt, QuitRestoresTheTerminal) {
    ::kill(run.program(), SIGQUIT);
    EXPECT_EQ(run.exitCode(), 131) << run.screen();
    EXPECT_TRUE(run.waitFor("velto-config: interrupted by SIGQUIT")) << run.screen();
    EXPECT_TRUE(run.echo());
    EXPECT_EQ(test::ReadFile(file), test::ReadFile(example()));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Ctrl-Z at a prompt gives the shell a terminal with echo; back in the foreground, the prompt
// takes the value without showing it, and the edit goes on.
TEST_F(SignalAtPrompt, StopGivesEchoBackAndContinueTakesItAgain) {
    ::kill(run.program(), SIGTSTP);
    EXPECT_TRUE(test::WaitUntil([&] { return test::StateOf(run.program()) == 'T'; }));
    EXPECT_TRUE(run.echo());
    ::kill(run.program(), SIGCONT);
    EXPECT_TRUE(test::WaitUntil([&] { return !run.echo(); }));
    run.type("Stopped-Once-77\n");
    ASSERT_TRUE(run.waitFor("Again: ")) << run.screen();
    run.type("Stopped-Once-77\n");
    EXPECT_EQ(run.exitCode(), 0) << run.screen();
    EXPECT_TRUE(run.waitFor("dbConnections[1].password: changed")) << run.screen();
    EXPECT_EQ(run.screen().find("Stopped-Once"), std::string::npos) << run.screen();
    EXPECT_TRUE(run.echo());
}

} // namespace
} // namespace velto
