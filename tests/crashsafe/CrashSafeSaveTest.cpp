// Saves proven from outside the process: velto-config convert on a configuration of 50,000 entries
// is killed at many moments, or finds its disk full, and the file on disk is always either the old
// file or the complete new one.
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
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace velto {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

#ifdef __SANITIZE_ADDRESS__
// A sanitized build runs several times slower: the same moments over a smaller file.
constexpr int kEntries = 10000;
#else
constexpr int kEntries = 50000;
#endif
const std::string kName = "big.xml";

struct Files {
    std::string old;   // what is on disk before the save
    std::string fresh; // what convert writes
};

// The new file is what the library writes for the configuration; the old file is the same
// without indentation: it loads to the same configuration, differs from the new one in almost
// every line and is smaller.
const Files& files() {
    static const Files made = [] {
        test::InstallTestKeys();
        TRestServerConfiguration config;
        config.ServerConnectionSettings().SetHost("velto-srv01");
        config.ServerConnectionSettings().SetSSLKeyPassword("ssl-pass");
        for (int id = 1; id <= kEntries; ++id) {
            auto entry = std::make_unique<TDbConnectionSettings>(id, "База " + std::to_string(id));
            entry->SetDatabaseID(id);
            entry->SetUserName("user" + std::to_string(id));
            entry->SetPassword("pass" + std::to_string(id));
            entry->SetClientMode(id % 5 == 0 ? TClientMode::etWebPortal : TClientMode::etWebModule);
            config.ConfigList().Add(id, std::move(entry));
        }
        test::TempFolder scratch;
        config.SaveConfig((scratch.path() / kName).string());
        Files f{{}, test::ReadFile(scratch.path() / kName)};
        bool lineStart = true;
        for (char ch : f.fresh) {
            if (lineStart && ch == ' ') {
                continue;
            }
            lineStart = ch == '\n';
            f.old += ch;
        }
        return f;
    }();
    return made;
}

// Starts velto-config convert on the file, stdout discarded and stderr to errFd (-1: discarded).
// With a size limit, a write past it fails with EFBIG instead of ending the process.
pid_t startConvert(const fs::path& file, int errFd = -1, std::optional<rlim_t> sizeLimit = {}) {
    const std::string exe = VELTO_CONFIG_EXE;
    const std::string path = file.string();
    const std::string keys = test::TestKeyFile().string();
    std::vector<char*> argv{const_cast<char*>(exe.c_str()),  const_cast<char*>("convert"),
                            const_cast<char*>(path.c_str()), const_cast<char*>("--keys"),
                            const_cast<char*>(keys.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(errFd >= 0 ? errFd : null, 2);
        if (sizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*sizeLimit, *sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Runs convert to its end; gives its exit code and what it printed on stderr.
std::pair<int, std::string> runConvert(const fs::path& file, std::optional<rlim_t> sizeLimit = {}) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = startConvert(file, pipeFds[1], sizeLimit);
    ::close(pipeFds[1]);
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
}

// What a folder holds after a save that may not have completed.
struct Observed {
    bool targetNew = false;
    bool backup = false;
    std::multimap<pid_t, std::string> temporaries; // by the PID in their name
};

// Checks what must hold at any moment: the target is the old or the complete new file, a backup
// is the old file, and nothing but temporary files of the save's own pattern lies beside them.
Observed inspect(const fs::path& folder) {
    static const std::regex temporary(R"(\.big\.xml(\.bak)?\.tmp([0-9]+)-[0-9]+)");
    Observed seen;
    bool targetFound = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        std::smatch match;
        if (name == kName) {
            const std::string bytes = test::ReadFile(entry.path());
            seen.targetNew = bytes == files().fresh;
            EXPECT_TRUE(seen.targetNew || bytes == files().old)
                << "the target is neither file: " << bytes.size() << " bytes";
            targetFound = true;
        } else if (name == kName + ".bak") {
            seen.backup = true;
            EXPECT_TRUE(test::ReadFile(entry.path()) == files().old) << "the backup is not the old file";
        } else if (std::regex_match(name, match, temporary)) {
            seen.temporaries.emplace(std::stoi(match[2]), name);
        } else if (name.starts_with(kName + ".bak.") &&
                   name.find_first_not_of("0123456789", kName.size() + 5) == std::string::npos) {
            // An earlier generation: every file saved here was the old one.
            EXPECT_TRUE(test::ReadFile(entry.path()) == files().old) << name << " is not the old file";
        } else if (name == "." + kName + ".lock") {
            // The writers' lock file stays: removing it would race with the next writer.
        } else {
            ADD_FAILURE() << "unexpected file " << name;
        }
    }
    EXPECT_TRUE(targetFound) << "the target is gone";
    return seen;
}

enum Moment { kBeforeWriting, kWritingBackup, kWritingTarget, kAfterRename, kFinished, kMoments };
constexpr const char* kMomentNames[kMoments] = {"before writing (load, encryption)", "writing the backup",
                                                "writing the new file", "after the rename",
                                                "finished before the kill"};

// When a kill is due: some time after the process starts, or after its first temporary file
// appears, which is when it begins to write.
enum class Anchor { start, writes };

struct ConvertRun {
    pid_t pid = 0;
    int status = 0;
    bool finished = false;  // exited before the kill
    double end = 0;         // when it exited, if it finished
    double writesStart = 0; // when its first temporary file appeared, if it did
};

// Runs convert on the file and sends it the signal `delay` seconds after the anchor, watching the
// folder from outside; a run that ends first is left to finish. What it printed on stderr goes to
// *err when asked for.
ConvertRun convertAndSignal(const fs::path& target, Anchor anchor, double delay, int signal = SIGKILL,
                            std::string* err = nullptr) {
    int pipeFds[2] = {-1, -1};
    if (err != nullptr && ::pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const auto start = Clock::now();
    const pid_t pid = startConvert(target, pipeFds[1]);
    if (pipeFds[1] >= 0) {
        ::close(pipeFds[1]);
    }
    // The message is short: it fits the pipe, so it is read once the process has ended.
    const auto collect = [&] {
        if (err == nullptr) {
            return;
        }
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            err->append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipeFds[0]);
    };
    const std::string ownTemporary = ".tmp" + std::to_string(pid) + "-";
    const auto since = [&] { return Seconds(Clock::now() - start).count(); };
    ConvertRun run{pid};
    std::optional<double> anchorAt;
    if (anchor == Anchor::start) {
        anchorAt = 0;
    }
    for (;;) {
        if (::waitpid(pid, &run.status, WNOHANG) == pid) {
            run.finished = true;
            run.end = since();
            collect();
            return run;
        }
        const double now = since();
        if (run.writesStart == 0) {
            for (const auto& entry : fs::directory_iterator(target.parent_path())) {
                if (entry.path().filename().string().find(ownTemporary) != std::string::npos) {
                    run.writesStart = now;
                    if (anchor == Anchor::writes) {
                        anchorAt = now;
                    }
                }
            }
        }
        if (anchorAt && now >= *anchorAt + delay) {
            ::kill(pid, signal);
            ::waitpid(pid, &run.status, 0);
            collect();
            return run;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

// When the signals of a run of many converts are due. Most are spread evenly over a whole convert;
// as its writes take a small part of it, more are spread over them and the rename, counted from
// when the writing starts. Both spans follow the latest run that finished, as the machine's speed
// changes. The latest signals come first, so the runs that finish do so early.
class MomentSchedule {
public:
    MomentSchedule(const ConvertRun& reference)
        : FDuration(reference.end), FWriting(reference.end - reference.writesStart) {}

    static constexpr int kEven = 36, kInWrites = 14;

    bool done() const { return FEven == kEven && FInWrites == kInWrites; }

    // The next moment; a little past the end, so that some runs finish and keep the spans up to date.
    std::pair<Anchor, double> next() {
        const bool writesNext = FInWrites * kEven < FEven * kInWrites || FEven == kEven;
        if (writesNext) {
            return {Anchor::writes, (kInWrites - FInWrites++ - 0.5) / kInWrites * FWriting * 1.2};
        }
        return {Anchor::start, (kEven - FEven++ - 0.5) / kEven * FDuration * 1.05};
    }

    void finished(const ConvertRun& run) {
        FDuration = run.end;
        if (run.writesStart > 0) {
            FWriting = run.end - run.writesStart;
        }
    }

private:
    double FDuration, FWriting;
    int FEven = 0, FInWrites = 0;
};

TEST(KilledConvert, LeavesTheOldOrTheCompleteNewFileAndTheNextSaveCleansUp) {
    const Files& f = files();
    ASSERT_LT(f.old.size(), f.fresh.size());
    test::TempFolder folder;
    const fs::path target = folder.path() / kName;
    const fs::path backup = folder.path() / (kName + ".bak");

    test::WriteFile(target, f.old);
    const ConvertRun reference = convertAndSignal(target, Anchor::start, 1e9);
    ASSERT_TRUE(reference.finished && WIFEXITED(reference.status) && WEXITSTATUS(reference.status) == 0);
    const Observed converted = inspect(folder.path());
    ASSERT_TRUE(converted.targetNew && converted.backup && converted.temporaries.empty());
    const test::ProcessResult shown =
        test::RunProcess(VELTO_CONFIG_EXE, {"show", target.string(), "--keys", test::TestKeyFile().string()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    ASSERT_EQ(nlohmann::json::parse(shown.out)["dbConnections"].size(), std::size_t{kEntries});
    std::cout << "one convert of " << kEntries << " entries: " << reference.end << " s, writing from "
              << reference.writesStart << " s\n";

    // The last kills leave work for the last save.
    MomentSchedule schedule(reference);
    int landed[kMoments] = {};
    std::size_t leftBehind = 0, removedByLaterSaves = 0;
    while (!schedule.done()) {
        const auto [anchor, delay] = schedule.next();
        SCOPED_TRACE(
            std::string(anchor == Anchor::writes ? "kill after the writing started + " : "kill at ") +
            std::to_string(delay) + " s");
        test::WriteFile(target, f.old);
        fs::remove(backup);
        const ConvertRun run = convertAndSignal(target, anchor, delay);

        const Observed seen = inspect(folder.path());
        bool backupTemporary = false, targetTemporary = false;
        for (auto [it, end] = seen.temporaries.equal_range(run.pid); it != end; ++it) {
            (it->second.starts_with("." + kName + ".bak.") ? backupTemporary : targetTemporary) = true;
        }
        Moment at = kBeforeWriting;
        if (run.finished) {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
            EXPECT_TRUE(seen.targetNew);
            at = kFinished;
            // A save that succeeds removes what the killed ones before it left behind.
            EXPECT_TRUE(seen.temporaries.empty()) << seen.temporaries.size() << " temporary files left";
            removedByLaterSaves += leftBehind;
            schedule.finished(run);
        } else if (seen.targetNew) {
            at = kAfterRename;
        } else if (targetTemporary) {
            at = kWritingTarget;
        } else if (backupTemporary || seen.backup) {
            at = kWritingBackup;
        }
        ++landed[at];
        leftBehind = seen.temporaries.size();
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    std::cout << MomentSchedule::kEven + MomentSchedule::kInWrites << " kills:";
    for (int m = 0; m < kMoments; ++m) {
        std::cout << (m ? "," : "") << " " << landed[m] << " " << kMomentNames[m];
    }
    std::cout << "; " << removedByLaterSaves << " temporary files of killed saves removed by the runs that "
              << "finished, " << leftBehind << " left for the last save\n";

    // A later save that succeeds leaves the new file, the backup and nothing else.
    test::WriteFile(target, f.old);
    const auto [exitCode, err] = runConvert(target);
    EXPECT_EQ(exitCode, 0) << err;
    const Observed after = inspect(folder.path());
    EXPECT_TRUE(after.targetNew && after.backup);
    for (const auto& [pid, name] : after.temporaries) {
        ADD_FAILURE() << "left after a successful save: " << name;
    }
}

// Where a SIGINT found the convert, told by its exit, its message and the files it left.
enum Interrupted {
    kBeforeHandler,
    kInterruptedBeforeWriting,
    kInterruptedWritingBackup,
    kInterruptedBetweenFiles,
    kInterruptedWritingTarget,
    kInterruptedAfterRename,
    kInterruptedFinished,
    kInterruptMoments
};
constexpr const char* kInterruptNames[kInterruptMoments] = {"before the handler was installed",
                                                            "before writing (load, encryption)",
                                                            "writing the backup",
                                                            "between the backup and the new file",
                                                            "writing the new file",
                                                            "after the rename",
                                                            "finished before the signal"};

// What the interrupted program says about its save.
enum class SaveState { none, abandoned, saved };

std::string interruptMessage(const char* name, SaveState state) {
    return std::string("velto-config: interrupted by ") + name +
           (state == SaveState::abandoned ? "; the save was abandoned and the file left as it was\n"
            : state == SaveState::saved   ? "; the change had already been saved\n"
                                          : "\n");
}

// Unlike SIGKILL, an interrupt lets the save remove its own temporary files: whatever the moment,
// the folder holds the old or the complete new file, the backup (the old file) or none, and
// nothing else; the process exits with 130 and says whether it abandoned a save or had already
// saved the change.
TEST(InterruptedConvert, SigintAtManyMomentsLeavesTheOldOrNewFileAndNoTemporary) {
    const Files& f = files();
    test::TempFolder folder;
    const fs::path target = folder.path() / kName;
    const fs::path backup = folder.path() / (kName + ".bak");
    test::WriteFile(target, f.old);
    const ConvertRun reference = convertAndSignal(target, Anchor::start, 1e9);
    ASSERT_TRUE(reference.finished && WIFEXITED(reference.status) && WEXITSTATUS(reference.status) == 0);

    MomentSchedule schedule(reference);
    int landed[kInterruptMoments] = {};
    while (!schedule.done()) {
        const auto [anchor, delay] = schedule.next();
        SCOPED_TRACE(
            std::string(anchor == Anchor::writes ? "SIGINT after the writing started + " : "SIGINT at ") +
            std::to_string(delay) + " s");
        test::WriteFile(target, f.old);
        fs::remove(backup);
        std::string err;
        const ConvertRun run = convertAndSignal(target, anchor, delay, SIGINT, &err);
        const Observed seen = inspect(folder.path());
        for (const auto& [pid, name] : seen.temporaries) {
            ADD_FAILURE() << "left by an interrupted save: " << name;
        }
        Interrupted at = kInterruptedBeforeWriting;
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) {
            // Ended before the signal, or while it was on its way.
            EXPECT_TRUE(seen.targetNew);
            EXPECT_EQ(err, "");
            at = kInterruptedFinished;
            if (run.finished) {
                schedule.finished(run);
            }
        } else if (WIFSIGNALED(run.status)) {
            // Only the program's start, before main, can meet the signal's default action.
            EXPECT_EQ(WTERMSIG(run.status), SIGINT);
            EXPECT_FALSE(seen.targetNew || seen.backup);
            at = kBeforeHandler;
        } else {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 130) << run.status;
            const bool abandoned = err == interruptMessage("SIGINT", SaveState::abandoned);
            const bool saved = err == interruptMessage("SIGINT", SaveState::saved);
            EXPECT_TRUE(abandoned || saved || err == interruptMessage("SIGINT", SaveState::none)) << err;
            EXPECT_EQ(saved, seen.targetNew) << err;
            if (seen.targetNew) {
                at = kInterruptedAfterRename;
            } else if (abandoned) {
                at = seen.backup ? kInterruptedWritingTarget : kInterruptedWritingBackup;
            } else {
                at = seen.backup ? kInterruptedBetweenFiles : kInterruptedBeforeWriting;
            }
        }
        ++landed[at];
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    std::cout << MomentSchedule::kEven + MomentSchedule::kInWrites << " interrupts:";
    for (int m = 0; m < kInterruptMoments; ++m) {
        std::cout << (m ? "," : "") << " " << landed[m] << " " << kInterruptNames[m];
    }
    std::cout << "\n";
}

struct Termination {
    const char* label;
    int signal;
    const char* name;
    int exitCode;
};

void PrintTo(const Termination& c, std::ostream* os) {
    *os << c.label;
}

class TerminatedConvert : public ::testing::TestWithParam<Termination> {};

// SIGTERM and SIGHUP in the middle of the writes: the save's temporary file goes, the target
// stays the old file, and the exit code tells the signal.
TEST_P(TerminatedConvert, RemovesItsTemporaryAndExitsWithTheSignalsCode) {
    const Termination& c = GetParam();
    test::TempFolder folder;
    const fs::path target = folder.path() / kName;
    test::WriteFile(target, files().old);
    std::string err;
    const ConvertRun run = convertAndSignal(target, Anchor::writes, 0, c.signal, &err);
    ASSERT_FALSE(run.finished) << "the convert ended before the signal";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.exitCode) << run.status;
    EXPECT_EQ(err, interruptMessage(c.name, SaveState::abandoned));
    const Observed seen = inspect(folder.path());
    EXPECT_FALSE(seen.targetNew);
    EXPECT_TRUE(seen.temporaries.empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminatedConvert,
                         ::testing::Values(Termination{"SIGTERM", SIGTERM, "SIGTERM", 143},
                                           Termination{"SIGHUP", SIGHUP, "SIGHUP", 129}),
                         test::NameFromLabel());

struct WriteFailure {
    const char* label;
    bool fullDisk;    // a small filesystem; else a file-size limit on the process
    bool backupFails; // the backup, written first, fails; else the new file does
    const char* reason;
};

void PrintTo(const WriteFailure& c, std::ostream* os) {
    *os << c.label;
}

// Mounts a filesystem of the given size on the folder in a mount namespace of this process
// alone; false where that is not allowed.
bool mountSmallFilesystem(const fs::path& folder, std::size_t bytes) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        try {
            test::WriteFile("/proc/self/setgroups", "deny");
            test::WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            test::WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        } catch (const std::exception&) {
            return false;
        }
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

class FailedWrite : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(FailedWrite, ExitsWithTheErrorAndLeavesTheOldFile) {
    const WriteFailure& c = GetParam();
    const Files& f = files();
    test::TempFolder folder;
    // The save writes the backup, as large as the old file, then the new file, which is larger.
    const std::size_t limit = c.backupFails ? f.old.size() / 2 : (f.old.size() + f.fresh.size()) / 2;
    fs::path disk = folder.path();
    int exitCode = 0;
    std::string err;
    if (!c.fullDisk) {
        test::WriteFile(disk / kName, f.old);
        std::tie(exitCode, err) = runConvert(disk / kName, limit);
    } else {
        // The filesystem lives in a child's own mount namespace; the child copies out what it held.
        disk /= "disk";
        const fs::path seen = folder.path() / "seen";
        fs::create_directories(disk);
        fs::create_directories(seen);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Room for the old file, its backup and half the new file.
            if (!mountSmallFilesystem(disk, 2 * f.old.size() + f.fresh.size() / 2)) {
                ::_exit(77);
            }
            test::WriteFile(disk / kName, f.old);
            const auto [code, text] = runConvert(disk / kName);
            for (const auto& entry : fs::directory_iterator(disk)) {
                fs::copy_file(entry.path(), seen / entry.path().filename());
            }
            test::WriteFile(folder.path() / "stderr", text);
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) {
            GTEST_SKIP() << "a small filesystem cannot be mounted here";
        }
        exitCode = WEXITSTATUS(status);
        err = test::ReadFile(folder.path() / "stderr");
        ::rmdir(disk.c_str());
        fs::remove(folder.path() / "stderr");
        fs::rename(seen, disk);
    }
    const std::string failing = (disk / kName).string() + (c.backupFails ? ".bak" : "");
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(err, "error: Cannot save the file \"" + failing + "\": " + c.reason + "\n");
    const Observed after = inspect(disk);
    EXPECT_FALSE(after.targetNew);
    // Both files are complete before either is renamed: a failed save leaves no new backup.
    EXPECT_FALSE(after.backup);
    for (const auto& [pid, name] : after.temporaries) {
        ADD_FAILURE() << "left after a failed save: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedWrite,
    ::testing::Values(WriteFailure{"size limit in the backup", false, true, "File too large"},
                      WriteFailure{"size limit in the new file", false, false, "File too large"},
                      WriteFailure{"full disk in the new file", true, false, "No space left on device"}),
    test::NameFromLabel());

} // namespace
} // namespace velto
