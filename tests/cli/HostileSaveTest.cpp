// Saves that another user or a second writer tries to turn against the file, through the built
// program: root runs velto-config on a configuration whose folder a service account owns, the
// account plants links; two writers at once; a file changed or deleted while a command waits for
// its credentials; read-only files; backup generations; the modes of the files a save creates.
#include "config/files/SafeFile.h"
#include "config/model/ConfigurationData.h"
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velto {
namespace {

namespace fs = std::filesystem;

const std::string kAccount = "vsave" + std::to_string(::getpid() % 100000);

fs::path sample(const std::string& name) {
    return test::SharedTestData() / "config" / name;
}

test::ProcessResult velto(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.end(), {"--keys", test::TestKeyFile().string()});
    return test::RunProcess(VELTO_CONFIG_EXE, args, input, {{"VELTO_KEYS_FILE", ""}});
}

struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Runs fn in a child process under the uid and gid; true when it returned.
template <class Fn> bool asUser(uid_t uid, gid_t gid, Fn fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(2);
        }
        try {
            fn();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// velto-config started with stdin a pipe this test writes when it likes: add-entry loads the file
// and then waits there for its credentials, a window for someone else to act in.
class WaitingCommand {
public:
    explicit WaitingCommand(const std::vector<std::string>& args) {
        int in[2], err[2];
        if (::pipe(in) != 0 || ::pipe(err) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const std::string exe = VELTO_CONFIG_EXE;
        std::vector<std::string> all{exe};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--keys", test::TestKeyFile().string()});
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(in[0], 0);
            ::dup2(err[1], 2);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            for (const int fd : {in[0], in[1], err[0], err[1], null}) {
                ::close(fd);
            }
            ::unsetenv("VELTO_KEYS_FILE");
            std::vector<char*> argv;
            for (std::string& arg : all) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(err[1]);
        FIn = in[1];
        FErr = err[0];
    }
    ~WaitingCommand() {
        if (FIn >= 0) {
            ::close(FIn);
        }
        if (FErr >= 0) {
            ::close(FErr);
        }
        if (FPid > 0 && !FDone) {
            ::waitpid(FPid, nullptr, 0);
        }
    }
    WaitingCommand(const WaitingCommand&) = delete;
    WaitingCommand& operator=(const WaitingCommand&) = delete;

    // True once the program sits in a read of its stdin: past its load.
    bool waitsForInput() const {
        for (int tries = 0; tries < 2000; ++tries) {
            std::ifstream wchan("/proc/" + std::to_string(FPid) + "/wchan");
            std::string where;
            wchan >> where;
            if (where.find("pipe_read") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Gives the input, lets the program end; its exit code and stderr.
    test::ProcessResult finish(const std::string& input) {
        (void)!::write(FIn, input.data(), input.size());
        ::close(FIn);
        FIn = -1;
        test::ProcessResult result;
        char buffer[4096];
        for (ssize_t n; (n = ::read(FErr, buffer, sizeof buffer)) > 0;) {
            result.err.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FDone = true;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

private:
    pid_t FPid = -1;
    int FIn = -1;
    int FErr = -1;
    bool FDone = false;
};

// A service account that owns the configuration's folder (as /etc/velto may be), made for these
// tests and removed after them; root runs velto-config.
class HostileSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::geteuid() != 0) {
            return;
        }
        // Tests running beside this one may hold the account files' lock for a moment.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const test::ProcessResult made =
                test::RunProcess("/usr/sbin/useradd", {"--system", "--no-create-home", "--shell",
                                                       "/usr/sbin/nologin", "--user-group", kAccount});
            const passwd* entry = ::getpwnam(kAccount.c_str());
            if (made.exitCode == 0 && entry != nullptr) {
                account = std::make_pair(entry->pw_uid, entry->pw_gid);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    static void TearDownTestSuite() {
        if (account) {
            for (int attempt = 0;
                 attempt < 20 && test::RunProcess("/usr/sbin/userdel", {kAccount}).exitCode != 0; ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            account.reset();
        }
    }

    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "a service account of its own needs root";
        }
        if (!account) {
            GTEST_SKIP() << "useradd could not make the service account";
        }
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        fs::create_directory(service);
        ASSERT_EQ(::chown(service.c_str(), uid(), gid()), 0);
        fs::create_directory(rootOnly);
        ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
        test::WriteFile(victim, "root's own file\n");
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        test::WriteFile(config, test::ReadFile(sample("example.xml")));
        ASSERT_EQ(::chown(config.c_str(), uid(), gid()), 0);
        ASSERT_EQ(::chmod(config.c_str(), 0600), 0);
    }

    static uid_t uid() { return account->first; }
    static gid_t gid() { return account->second; }
    static std::string owner() { return kAccount + " (" + std::to_string(uid()) + ")"; }

    // The victim is as it was: content, owner, mode.
    void expectVictimUntouched() {
        EXPECT_EQ(test::ReadFile(victim), "root's own file\n");
        const struct stat info = statOf(victim);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(test::FileNames(rootOnly), std::set<std::string>{"secret"});
    }

    static inline std::optional<std::pair<uid_t, gid_t>> account;
    test::TempFolder folder;
    const fs::path service = folder.path() / "svc";
    const fs::path rootOnly = folder.path() / "root";
    const fs::path victim = rootOnly / "secret";
    const fs::path config = service / "c.xml";
};

// A link the account plants at NAME.bak, to a file of root's or to a name in a folder only root
// may write: the backup replaces the link and the file it named stays as it was.
TEST_F(HostileSave, PlantedBackupLinksAreReplacedNotFollowed) {
    const fs::path missing = rootOnly / "new-file";
    const std::string original = test::ReadFile(config);
    for (const fs::path& target : {victim, missing}) {
        SCOPED_TRACE(target.string());
        fs::remove(service / "c.xml.bak");
        ASSERT_TRUE(asUser(uid(), gid(), [&] { fs::create_symlink(target, service / "c.xml.bak"); }));
        const std::string before = test::ReadFile(config);
        const test::ProcessResult r = velto({"set", config.string(), "connectionSettings.port",
                                             target == victim ? "4001" : "4002", "--backups", "1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        expectVictimUntouched();
        const struct stat backup = statOf(service / "c.xml.bak");
        EXPECT_TRUE(S_ISREG(backup.st_mode));
        EXPECT_EQ(backup.st_uid, uid());
        EXPECT_EQ(backup.st_mode & 07777, 0600u);
        EXPECT_EQ(test::ReadFile(service / "c.xml.bak"), before);
    }
    // The lock file root made is the service's too, so that it can lock the file itself.
    const struct stat lock = statOf(service / ".c.xml.lock");
    EXPECT_EQ(lock.st_uid, uid());
    EXPECT_EQ(lock.st_gid, gid());
    EXPECT_EQ(lock.st_mode & 07777, 0600u);
    EXPECT_NE(test::ReadFile(config), original);
}

// The account swaps a link to root's file in at the target while add-entry waits for credentials.
TEST_F(HostileSave, ALinkSwappedInAtTheTargetAfterTheLoadIsRefused) {
    WaitingCommand command(
        {"add-entry", config.string(), "--id", "77", "--name", "late", "--database-id", "7"});
    ASSERT_TRUE(command.waitsForInput());
    ASSERT_TRUE(asUser(uid(), gid(), [&] {
        fs::rename(config, service / "moved.xml");
        fs::create_symlink(victim, config);
    }));
    const test::ProcessResult r = command.finish("user\npass\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "error: Cannot save the file \"" + config.string() +
                  "\": a symbolic link is followed only when no one but root and you can change it and "
                  "every folder on its way, and \"" +
                  service.string() + "\" belongs to " + owner() + "\n");
    expectVictimUntouched();
    EXPECT_EQ(test::ReadFile(service / "moved.xml"), test::ReadFile(sample("example.xml")));
}

// --output at a link in a folder the account owns: the account could point it anywhere.
TEST_F(HostileSave, OutputAtALinkInTheAccountsFolderIsRefusedNamingItsOwner) {
    const fs::path output = service / "out.xml";
    ASSERT_TRUE(asUser(uid(), gid(), [&] { fs::create_symlink(victim, output); }));
    const test::ProcessResult r = velto({"convert", config.string(), "--output", output.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "error: Cannot save the file \"" + output.string() +
                  "\": a symbolic link is followed only when no one but root and you can change it and "
                  "every folder on its way, and \"" +
                  service.string() + "\" belongs to " + owner() + "\n");
    expectVictimUntouched();
    // A link of root's own in that folder is refused as well: the account may replace it.
    fs::remove(output);
    fs::create_symlink(victim, output);
    const test::ProcessResult own = velto({"convert", config.string(), "--output", output.string()});
    EXPECT_EQ(own.exitCode, 1);
    EXPECT_EQ(own.err, r.err);
    expectVictimUntouched();
    // The account's own link in a folder of root's, to a file of root's: refused, naming the link.
    const fs::path rootFolder = folder.path() / "etc";
    fs::create_directory(rootFolder);
    ASSERT_EQ(::lchown(output.c_str(), uid(), gid()), 0);
    fs::rename(output, rootFolder / "out.xml");
    const test::ProcessResult theirs =
        velto({"convert", config.string(), "--output", (rootFolder / "out.xml").string()});
    EXPECT_EQ(theirs.exitCode, 1);
    EXPECT_NE(theirs.err.find("\"" + (rootFolder / "out.xml").string() + "\" belongs to " + owner()),
              std::string::npos)
        << theirs.err;
    expectVictimUntouched();
}

struct BetweenLoadAndSave {
    const char* label;
    void (*meddle)(const fs::path& file);
    const char* reason;
};

void PrintTo(const BetweenLoadAndSave& c, std::ostream* os) {
    *os << c.label;
}

class ChangedWhileWaiting : public ::testing::TestWithParam<BetweenLoadAndSave> {};

// Another writer changes or deletes the file while add-entry waits for credentials: nothing is
// saved (the other writer's work stays), unless --force.
TEST_P(ChangedWhileWaiting, IsRefusedAndTheOtherWritersWorkStays) {
    const BetweenLoadAndSave& c = GetParam();
    test::TempFolder folder;
    const fs::path config = folder.write("c.xml", test::ReadFile(sample("example.xml")));
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "no --force");
        test::WriteFile(config, test::ReadFile(sample("example.xml")));
        std::vector<std::string> args{"add-entry", config.string(), "--id",          "77",
                                      "--name",    "late",          "--database-id", "7"};
        if (force) {
            args.push_back("--force");
        }
        WaitingCommand command(args);
        ASSERT_TRUE(command.waitsForInput());
        c.meddle(config);
        const bool exists = fs::exists(config);
        const std::string theirs = exists ? test::ReadFile(config) : "";
        const test::ProcessResult r = command.finish("user\npass\n");
        if (!force) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "error: Cannot save the file \"" + config.string() + "\": " + c.reason +
                                 "; nothing saved (give --force to overwrite it anyway)\n");
            EXPECT_EQ(fs::exists(config), exists);
            if (exists) {
                EXPECT_EQ(test::ReadFile(config), theirs);
            }
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(test::ReadFile(config).find("late"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedWhileWaiting,
    ::testing::Values(BetweenLoadAndSave{"changed",
                                         [](const fs::path& p) {
                                             const test::ProcessResult r = test::RunProcess(
                                                 VELTO_CONFIG_EXE,
                                                 {"set", p.string(), "connectionSettings.port", "5555",
                                                  "--wait", "0", "--keys", test::TestKeyFile().string()});
                                             ASSERT_EQ(r.exitCode, 1) << "the lock let a second writer in";
                                             std::string text = test::ReadFile(p);
                                             text.replace(text.find("<PortNo>"), 8, "<PortNo>1");
                                             test::WriteFile(p, text);
                                         },
                                         "it changed since it was read"},
                      BetweenLoadAndSave{"deleted", [](const fs::path& p) { fs::remove(p); },
                                         "it was deleted since it was read"}),
    test::NameFromLabel());

// No write bit for anyone: not replaced without --force, whoever runs the command.
TEST(ReadOnlyFile, IsRefusedAndForceWritesKeepingItsMode) {
    test::TempFolder folder;
    const fs::path config = folder.write("c.xml", test::ReadFile(sample("example.xml")));
    ASSERT_EQ(::chmod(config.c_str(), 0444), 0);
    const test::ProcessResult refused = velto({"set", config.string(), "connectionSettings.port", "4100"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "error: Cannot save the file \"" + config.string() +
                  "\": it is read-only (no one may write it); nothing saved (give --force to replace "
                  "it anyway)\n");
    EXPECT_EQ(test::ReadFile(config), test::ReadFile(sample("example.xml")));
    const test::ProcessResult forced =
        velto({"set", config.string(), "connectionSettings.port", "4100", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(test::ReadFile(config).find("<PortNo>4100</PortNo>"), std::string::npos);
    EXPECT_EQ(statOf(config).st_mode & 07777, 0444u);
}

// Every command is a run of its own, and every save that writes keeps the file it replaces.
TEST(BackupGenerations, RotateWithEverySaveAndZeroWritesNone) {
    test::TempFolder folder;
    const fs::path config = folder.write("c.xml", test::ReadFile(sample("example.xml")));
    std::vector<std::string> states{test::ReadFile(config)};
    for (const char* port : {"4001", "4002", "4003", "4004"}) {
        const test::ProcessResult r =
            velto({"set", config.string(), "connectionSettings.port", port, "--backups", "2"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        states.push_back(test::ReadFile(config));
    }
    EXPECT_EQ(test::ReadFile(folder.path() / "c.xml.bak"), states[3]);
    EXPECT_EQ(test::ReadFile(folder.path() / "c.xml.bak.1"), states[2]);
    EXPECT_EQ(test::FileNames(folder.path()),
              (std::set<std::string>{".c.xml.lock", "c.xml", "c.xml.bak", "c.xml.bak.1"}));

    const test::ProcessResult none =
        velto({"set", config.string(), "connectionSettings.port", "4005", "--backups", "0"});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(test::ReadFile(folder.path() / "c.xml.bak"), states[3]);
    EXPECT_EQ(test::ReadFile(folder.path() / "c.xml.bak.1"), states[2]);

    const test::ProcessResult wrong =
        velto({"set", config.string(), "connectionSettings.port", "1", "--backups", "x"});
    EXPECT_EQ(wrong.exitCode, 2);
}

// A second writer waits for the first, saying so once, and gives up after --wait seconds.
TEST(SecondWriter, WaitsWithAMessageThenFailsClearly) {
    test::TempFolder folder;
    const fs::path config = folder.write("c.xml", test::ReadFile(sample("example.xml")));
    const std::string before = test::ReadFile(config);
    {
        const TFileLock held(config, std::chrono::milliseconds(0));
        const test::ProcessResult r =
            velto({"set", config.string(), "connectionSettings.port", "4100", "--wait", "1"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "velto-config: waiting for another writer of \"" + config.string() +
                             "\" (up to 1 s)\nerror: Cannot save the file \"" + config.string() +
                             "\": another writer holds its lock (\"" +
                             (folder.path() / ".c.xml.lock").string() +
                             "\") and did not let go within 1 s; nothing saved\n");
        EXPECT_EQ(test::ReadFile(config), before);
    }
    // Once the first writer ends, the waiting one goes on.
    std::optional<TFileLock> held(std::in_place, config, std::chrono::milliseconds(0));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        held.reset();
    });
    const test::ProcessResult r =
        velto({"set", config.string(), "connectionSettings.port", "4100", "--wait", "30"});
    release.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(test::ReadFile(config).find("<PortNo>4100</PortNo>"), std::string::npos);
}

// 100 writers at once, each setting a field of its own entry: every change is in the file.
TEST(SecondWriter, AHundredConcurrentSetsLoseNothing) {
    constexpr int kWriters = 100;
    test::InstallTestKeys();
    test::TempFolder folder;
    const fs::path config = folder.path() / "c.xml";
    {
        TRestServerConfiguration made;
        for (int id = 1; id <= kWriters; ++id) {
            auto entry = std::make_unique<TDbConnectionSettings>(id, "db" + std::to_string(id));
            entry->SetDatabaseID(1);
            entry->SetUserName("u");
            entry->SetPassword("p");
            made.ConfigList().Add(id, std::move(entry));
        }
        made.SaveConfig(config.string());
    }
    const std::string exe = VELTO_CONFIG_EXE;
    const std::string keys = test::TestKeyFile().string();
    std::vector<pid_t> writers;
    for (int id = 1; id <= kWriters; ++id) {
        const std::string field = "dbConnections[" + std::to_string(id) + "].databaseId";
        const std::string value = std::to_string(1000 + id);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(exe.c_str(), exe.c_str(), "set", config.c_str(), field.c_str(), value.c_str(), "--wait",
                    "600", "--backups", "0", "--keys", keys.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        writers.push_back(pid);
    }
    int failed = 0;
    for (const pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    EXPECT_EQ(failed, 0);
    const test::ProcessResult shown = velto({"show", config.string()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json json = nlohmann::json::parse(shown.out);
    std::set<int> lost;
    for (const auto& entry : json["dbConnections"]) {
        if (entry["databaseId"].get<int>() != 1000 + entry["id"].get<int>()) {
            lost.insert(entry["id"].get<int>());
        }
    }
    EXPECT_EQ(json["dbConnections"].size(), std::size_t{kWriters});
    EXPECT_TRUE(lost.empty()) << lost.size() << " updates lost";
}

// What the save asks the system for when it creates its files, seen by strace: the temporaries
// are created 0600, exclusively and without following a link, whatever the umask; a new file
// stays 0600.
TEST(PrivateTemporaries, AreCreated0600FromTheFirstByte) {
    if (::access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    test::TempFolder folder;
    const fs::path config = folder.write("c.xml", test::ReadFile(sample("example.xml")));
    ASSERT_EQ(::chmod(config.c_str(), 0640), 0);
    const fs::path trace = folder.path() / "trace";
    const test::ProcessResult r = test::RunProcess(
        "/bin/sh",
        // A sanitizer build's leak check can't stop the threads of a traced process: it stays off here.
        {"-c",
         "umask 000; export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"; "
         "exec /usr/bin/strace -f -e trace=openat,open,creat,fchmod,chmod -o \"$0\" \"$@\"",
         trace.string(), VELTO_CONFIG_EXE, "set", config.string(), "connectionSettings.port", "4100",
         "--keys", test::TestKeyFile().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string calls = test::ReadFile(trace);
    std::istringstream lines(calls);
    int created = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(".c.xml.tmp") == std::string::npos &&
            line.find(".c.xml.bak.tmp") == std::string::npos) {
            continue;
        }
        if (line.find("O_CREAT") != std::string::npos) {
            ++created;
            EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
            EXPECT_NE(line.find("O_NOFOLLOW"), std::string::npos) << line;
            EXPECT_TRUE(std::regex_search(line, std::regex(", 0600\\) = [0-9]+$"))) << line;
        }
    }
    EXPECT_EQ(created, 2) << calls; // the backup and the new file
    EXPECT_EQ(calls.find("chmod(\"" + config.string()), std::string::npos) << "a mode changed by path";
    EXPECT_EQ(statOf(config).st_mode & 07777, 0640u);

    const fs::path fresh = folder.path() / "new.xml";
    const test::ProcessResult made = test::RunProcess(
        "/bin/sh", {"-c", "umask 022; exec \"$@\"", "sh", VELTO_CONFIG_EXE, "convert", config.string(),
                    "--output", fresh.string(), "--keys", test::TestKeyFile().string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 0600u);
}

// An interrupt that arrives after the rename must not say the change was lost. The program is
// held after its save: its report goes to a pipe that is already full, so it waits in the write.
TEST(InterruptAfterTheRename, SaysTheChangeHadAlreadyBeenSaved) {
    test::TempFolder folder;
    const fs::path config = folder.write("c.xml", test::ReadFile(sample("example.xml")));
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ::fcntl(out[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(out[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(out[1], F_SETFL, 0);
    const std::string exe = VELTO_CONFIG_EXE;
    const std::string keys = test::TestKeyFile().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (const int fd : {out[0], out[1], err[0], err[1]}) {
            ::close(fd);
        }
        ::execl(exe.c_str(), exe.c_str(), "set", config.c_str(), "connectionSettings.port", "4321", "--keys",
                keys.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    bool held = false;
    for (int tries = 0; tries < 2000 && !held; ++tries) {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string where;
        wchan >> where;
        held = where.find("pipe_write") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(held) << "the program never waited in its report";
    ::kill(pid, SIGINT);
    std::string message;
    char buffer[1024];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    ::close(err[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    EXPECT_EQ(message, "velto-config: interrupted by SIGINT; the change had already been saved\n");
    EXPECT_NE(test::ReadFile(config).find("<PortNo>4321</PortNo>"), std::string::npos);
}

} // namespace
} // namespace velto
