#include "config/files/SafeFile.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"
#include "support/ErrorOf.h"
#include "support/NonRegularFiles.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Writes the first half of what it is given once, then fails as a full disk does.
TFileWriteFunction failingHalfWay(std::size_t total) {
    auto written = std::make_shared<std::size_t>(0);
    return [=](int fd, const void* data, std::size_t size) -> ssize_t {
        if (*written >= total / 2) {
            errno = ENOSPC;
            return -1;
        }
        const std::size_t n = std::min(size, total / 2 - *written);
        const ssize_t done = ::write(fd, data, n);
        *written += static_cast<std::size_t>(done);
        return done;
    };
}

struct FaultCase {
    const char* label;
    const char* target; // relative to the test folder
    bool failWrite;
    const char* reason;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.label;
}

class FailedReplacement : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FailedReplacement, LeavesOldFileAndNoTemporary) {
    const FaultCase& c = GetParam();
    TempFolder folder;
    WriteFile(folder / "config.xml", "old content\n");
    fs::create_directory(folder / "dir.xml");
    WriteFile(folder / "dir.xml" / "inside", "x");
    const auto before = test::FileNames(folder.path());
    const std::string content(300 * 1024, 'n');
    const fs::path target = folder / c.target;
    EXPECT_EQ(test::ErrorOf<EInOutError>([&] {
                  ReplaceFileSafely(target, content,
                                    c.failWrite ? failingHalfWay(content.size()) : TFileWriteFunction{});
              }),
              "Cannot save the file \"" + target.string() + "\": " + c.reason);
    EXPECT_EQ(ReadFile(folder / "config.xml"), "old content\n");
    EXPECT_EQ(test::FileNames(folder.path()), before);
    EXPECT_EQ(test::FileNames(folder / "dir.xml"), std::set<std::string>{"inside"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedReplacement,
    ::testing::Values(FaultCase{"disk full mid file", "config.xml", true, "No space left on device"},
                      FaultCase{"target is a folder", "dir.xml", false, "Is a directory"},
                      FaultCase{"folder missing", "nowhere/config.xml", false, "No such file or directory"}),
    test::NameFromLabel());

// A new file holds secrets from its first byte: 0600 whatever the umask.
TEST(ReplaceFileSafely, KeepsPermissionBitsAndMakesNewFilesPrivate) {
    TempFolder folder;
    const auto existing = folder / "a.xml";
    WriteFile(existing, "old");
    ::chmod(existing.c_str(), 0604);
    ReplaceFileSafely(existing, "new");
    EXPECT_EQ(ReadFile(existing), "new");
    EXPECT_EQ(fs::status(existing).permissions() & fs::perms::all, fs::perms(0604));

    for (const mode_t umask : {mode_t{022}, mode_t{0}}) {
        const fs::path fresh = folder / ("b" + std::to_string(umask) + ".xml");
        const mode_t before = ::umask(umask);
        ReplaceFileSafely(fresh, "fresh");
        ::umask(before);
        EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms(0600)) << umask;
    }
    EXPECT_EQ(test::FileNames(folder.path()), (std::set<std::string>{"a.xml", "b0.xml", "b18.xml"}));
}

TEST(ReplaceFileSafely, ReplacesTheFileALinkPointsTo) {
    TempFolder folder;
    WriteFile(folder / "real.xml", "old");
    fs::create_symlink(folder / "real.xml", folder / "link.xml");
    ReplaceFileSafely(folder / "link.xml", "new");
    EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
    EXPECT_EQ(ReadFile(folder / "real.xml"), "new");
}

TEST(SaveFileWithBackup, FailedSaveLeavesTheFileAndItsBackupsAsTheyWere) {
    TempFolder folder;
    const auto path = folder / "c.xml";
    WriteFile(path, "before this run");
    const std::string content(200 * 1024, 'z');
    // The backup is written first, so the failure hits it; nothing changes.
    EXPECT_THROW(SaveFileWithBackup(path, content, failingHalfWay(content.size())), EInOutError);
    EXPECT_EQ(ReadFile(path), "before this run");
    EXPECT_EQ(test::FileNames(folder.path()), std::set<std::string>{"c.xml"});
    SaveFileWithBackup(path, "first");
    SaveFileWithBackup(path, "second");
    EXPECT_EQ(ReadFile(path), "second");
    // Every save keeps the file it replaces: a process that saves twice rotates twice.
    EXPECT_EQ(ReadFile(folder / "c.xml.bak"), "first");
    EXPECT_EQ(ReadFile(folder / "c.xml.bak.1"), "before this run");

    // The new file fails after the backup was written: neither is renamed into place.
    const std::size_t backupSize = std::string("second").size();
    auto written = std::make_shared<std::size_t>(0);
    const TFileWriteFunction failsInTheNewFile = [=](int fd, const void* data, std::size_t size) -> ssize_t {
        if (*written >= backupSize) {
            errno = ENOSPC;
            return -1;
        }
        *written += size;
        return ::write(fd, data, size);
    };
    EXPECT_THROW(SaveFileWithBackup(path, "third", failsInTheNewFile), EInOutError);
    EXPECT_EQ(ReadFile(path), "second");
    EXPECT_EQ(ReadFile(folder / "c.xml.bak"), "first");
    EXPECT_EQ(ReadFile(folder / "c.xml.bak.1"), "before this run");
    EXPECT_EQ(test::FileNames(folder.path()), (std::set<std::string>{"c.xml", "c.xml.bak", "c.xml.bak.1"}));
}

// A process id that no longer runs: a child that has already been waited for.
pid_t finishedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

struct Leftover {
    const char* label;
    const char* before; // the name is before + PID + after
    bool ownerRunning;  // PID 1 runs always
    const char* after;
    int hoursOld;
    bool removed;
};

void PrintTo(const Leftover& c, std::ostream* os) {
    *os << c.label;
}

class LeftoverTemporary : public ::testing::TestWithParam<Leftover> {};

// A save killed before its rename leaves its temporary file; the next successful save removes it,
// and only it.
TEST_P(LeftoverTemporary, NextSaveRemovesOnlyStaleFilesOfItsOwnPattern) {
    const Leftover& c = GetParam();
    TempFolder folder;
    WriteFile(folder / "c.xml", "old");
    const std::string name = c.before + std::to_string(c.ownerRunning ? 1 : finishedProcess()) + c.after;
    WriteFile(folder / name, "part of a killed save");
    const auto written = fs::last_write_time(folder / name);
    fs::last_write_time(folder / name, written - std::chrono::hours(c.hoursOld));

    SaveFileWithBackup(folder / "c.xml", "new");
    EXPECT_EQ(ReadFile(folder / "c.xml"), "new");
    EXPECT_EQ(ReadFile(folder / "c.xml.bak"), "old");
    EXPECT_EQ(fs::exists(folder / name), !c.removed) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverTemporary,
    ::testing::Values(Leftover{"target owner gone", ".c.xml.tmp", false, "-123", 0, true},
                      Leftover{"backup owner gone", ".c.xml.bak.tmp", false, "-9", 0, true},
                      Leftover{"owner running", ".c.xml.tmp", true, "-123", 0, false},
                      Leftover{"owner running but hours old", ".c.xml.tmp", true, "-123", 2, true},
                      Leftover{"other target", ".d.xml.tmp", false, "-123", 2, false},
                      Leftover{"no number after the dash", ".c.xml.tmp", false, "-", 2, false},
                      Leftover{"text after the number", ".c.xml.tmp", false, "-123.xml", 2, false},
                      Leftover{"no leading dot", "c.xml.tmp", false, "-123", 2, false}),
    test::NameFromLabel());

class NotARegularFile : public ::testing::TestWithParam<test::NonRegularFile> {};

// Replacing a named pipe, a device or a socket with a file would break whatever uses it (a
// device replaced by a file as root is a damaged system): refused before anything is written,
// by both saves, the backup included.
TEST_P(NotARegularFile, IsRefusedBeforeAnythingIsWritten) {
    const test::NonRegularFile& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    TempFolder folder;
    const fs::path target = folder / "special.xml";
    c.make(target);
    const fs::file_type kind = fs::symlink_status(target).type();
    const auto before = test::FileNames(folder.path());
    const std::string expected = "Cannot save the file \"" + target.string() + "\": " + c.reason;
    for (const bool withBackup : {false, true}) {
        try {
            withBackup ? SaveFileWithBackup(target, "content") : ReplaceFileSafely(target, "content");
            ADD_FAILURE() << "replaced";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.what(), expected);
        }
        EXPECT_EQ(fs::symlink_status(target).type(), kind);
        EXPECT_EQ(test::FileNames(folder.path()), before);
    }
    // The backup is a file this save writes too: the same rule holds for it. A link at its name
    // is replaced, never followed: what it names stays as it is.
    WriteFile(folder / "real.xml", "old");
    fs::rename(target, folder / "real.xml.bak");
    if (kind == fs::file_type::symlink) {
        EXPECT_EQ(SaveFileWithBackup(folder / "real.xml", "new"), TSaveResult::Written);
        EXPECT_EQ(ReadFile(folder / "real.xml.bak"), "old");
        EXPECT_EQ(fs::symlink_status(folder / "special.xml.fifo").type(), fs::file_type::fifo);
        return;
    }
    EXPECT_THROW(SaveFileWithBackup(folder / "real.xml", "new"), EInOutError);
    EXPECT_EQ(ReadFile(folder / "real.xml"), "old");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile, ::testing::ValuesIn(test::kNonRegularFiles),
                         test::NameFromLabel());

TEST(ReplaceFileSafely, ALinkToAFileNotYetThereCreatesThatFile) {
    TempFolder folder;
    fs::create_directory(folder / "real");
    fs::create_symlink("real/c.xml", folder / "link.xml");
    EXPECT_EQ(ReplaceFileSafely(folder / "link.xml", "new"), TSaveResult::Written);
    EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
    EXPECT_EQ(ReadFile(folder / "real" / "c.xml"), "new");
}

// A save that would write the bytes the file holds leaves the file, its times and its backup
// alone: a second run of a tool must not replace the only copy of the original in the backup.
TEST(SaveFileWithBackup, IdenticalContentWritesNothing) {
    TempFolder folder;
    const fs::path path = folder / "c.xml";
    WriteFile(path, "same");
    const auto old = fs::last_write_time(path) - std::chrono::hours(1);
    fs::last_write_time(path, old);
    EXPECT_EQ(SaveFileWithBackup(path, "same"), TSaveResult::Unchanged);
    EXPECT_EQ(ReplaceFileSafely(path, "same"), TSaveResult::Unchanged);
    EXPECT_EQ(fs::last_write_time(path), old);
    EXPECT_EQ(test::FileNames(folder.path()), std::set<std::string>{"c.xml"});

    EXPECT_EQ(SaveFileWithBackup(path, "changed"), TSaveResult::Written);
    EXPECT_EQ(ReadFile(folder / "c.xml.bak"), "same");
    const auto backupTime = fs::last_write_time(folder / "c.xml.bak") - std::chrono::hours(1);
    fs::last_write_time(folder / "c.xml.bak", backupTime);
    EXPECT_EQ(SaveFileWithBackup(path, "changed"), TSaveResult::Unchanged);
    EXPECT_EQ(fs::last_write_time(folder / "c.xml.bak"), backupTime);
    EXPECT_EQ(ReadFile(folder / "c.xml.bak"), "same");
}

struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// A file that a service reads under its own user stays that user's after a save run as root,
// and so does the backup, which holds the same secrets.
TEST(SaveFileWithBackup, KeepsOwnerAndGroupOfTheFileAndGivesThemToTheBackup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    TempFolder folder;
    const fs::path path = folder / "c.xml";
    WriteFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(SaveFileWithBackup(path, "new"), TSaveResult::Written);
    for (const fs::path& file : {path, folder / "c.xml.bak"}) {
        const struct stat info = statOf(file);
        EXPECT_EQ(info.st_uid, 65534u) << file;
        EXPECT_EQ(info.st_gid, 65534u) << file;
        EXPECT_EQ(info.st_mode & 07777, 0640u) << file;
    }
    EXPECT_EQ(ReadFile(path), "new");
}

// A user who may write the folder but not give files away: the save fails and changes nothing,
// rather than leave a file the service can no longer read.
TEST(SaveFileWithBackup, OwnerThatCannotBeKeptFailsTheSaveAndChangesNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running as another user needs root";
    }
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const fs::path path = folder / "c.xml";
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0); // root's, writable by anyone
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::string message = "saved";
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            message = "setuid failed";
        } else {
            try {
                SaveFileWithBackup(path, "new");
            } catch (const EInOutError& e) {
                message = e.what();
            }
        }
        (void)!::write(pipeFds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    // The backup is written first, so its owner is the first that can't be kept.
    EXPECT_EQ(message,
              "Cannot save the file \"" + (folder / "c.xml.bak").string() +
                  "\": its owner root (0) and group root (0) cannot be kept: Operation not permitted");
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(test::FileNames(folder.path()), std::set<std::string>{"c.xml"});
}

// The signal handler's side: while a save writes, its temporary file is registered, and removing
// the registered files takes it away (the save then fails and leaves the target as it was).
TEST(RemoveTemporariesOfSavesInProgress, RemovesTheFileOfTheSaveThatIsWriting) {
    TempFolder folder;
    WriteFile(folder / "c.xml", "old");
    int removed = -1;
    std::set<std::string> duringWrite;
    const TFileWriteFunction interrupting = [&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (removed < 0) {
            removed = RemoveTemporariesOfSavesInProgress();
            duringWrite = test::FileNames(folder.path());
        }
        return ::write(fd, data, size);
    };
    EXPECT_THROW(ReplaceFileSafely(folder / "c.xml", "new", interrupting), EInOutError);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(duringWrite, std::set<std::string>{"c.xml"});
    EXPECT_EQ(ReadFile(folder / "c.xml"), "old");
    // Nothing is registered once no save runs.
    EXPECT_EQ(RemoveTemporariesOfSavesInProgress(), 0);
}

TEST(SaveConfigFaults, TargetFolderOrMissingFolderFailCleanly) {
    test::InstallTestKeys();
    TempFolder folder;
    fs::create_directory(folder / "taken.xml");
    TRestServerConfiguration c;
    c.ConfigList().Add(1, std::make_unique<TDbConnectionSettings>(1, "a"));
    for (const fs::path& target : {folder / "taken.xml", folder / "none" / "c.xml"}) {
        EXPECT_THROW(c.SaveConfig(target.string()), EInOutError) << target;
    }
    EXPECT_EQ(test::FileNames(folder.path()), std::set<std::string>{"taken.xml"});
    EXPECT_TRUE(fs::is_empty(folder / "taken.xml"));
}

struct Generations {
    const char* label;
    int backups;
    std::vector<std::string> expected; // NAME.bak, NAME.bak.1, ... after saving "1" to "4" over "0"
};

void PrintTo(const Generations& c, std::ostream* os) {
    *os << c.label;
}

class BackupGenerations : public ::testing::TestWithParam<Generations> {};

TEST_P(BackupGenerations, EachSaveKeepsTheFileItReplacesAndDropsTheOldest) {
    const Generations& c = GetParam();
    TempFolder folder;
    const fs::path path = folder / "c.xml";
    WriteFile(path, "0");
    // A generation beyond those kept is left alone.
    WriteFile(folder / "c.xml.bak.7", "older");
    TSaveOptions options;
    options.backups = c.backups;
    for (const char* content : {"1", "2", "3", "4"}) {
        ASSERT_EQ(SaveFileWithBackup(path, content, options), TSaveResult::Written);
    }
    EXPECT_EQ(ReadFile(path), "4");
    std::set<std::string> expectedNames{"c.xml", "c.xml.bak.7"};
    for (std::size_t generation = 0; generation < c.expected.size(); ++generation) {
        const std::string name = "c.xml.bak" + (generation == 0 ? "" : "." + std::to_string(generation));
        expectedNames.insert(name);
        EXPECT_EQ(ReadFile(folder / name), c.expected[generation]) << name;
    }
    EXPECT_EQ(test::FileNames(folder.path()), expectedNames);
    EXPECT_EQ(ReadFile(folder / "c.xml.bak.7"), "older");
}

INSTANTIATE_TEST_SUITE_P(Counts, BackupGenerations,
                         ::testing::Values(Generations{"none", 0, {}}, Generations{"one", 1, {"3"}},
                                           Generations{"two", 2, {"3", "2"}},
                                           Generations{"five", 5, {"3", "2", "1", "0"}}),
                         test::NameFromLabel());

// A link planted at a backup's name is replaced by the backup, never written through, so the file
// it names stays as it was; so is a link at an older generation's name, which just moves down.
TEST(SaveFileWithBackup, ReplacesALinkAtTheBackupsNameInsteadOfFollowingIt) {
    TempFolder folder;
    const fs::path path = folder / "c.xml";
    WriteFile(path, "old");
    const fs::path victim = folder.write("victim", "untouched");
    fs::create_symlink(victim, folder / "c.xml.bak");
    fs::create_symlink(folder / "nowhere" / "new", folder / "c.xml.bak.1");
    fs::create_directory(folder / "nowhere");
    SaveFileWithBackup(path, "new");
    EXPECT_EQ(ReadFile(victim), "untouched");
    EXPECT_FALSE(fs::is_symlink(folder / "c.xml.bak"));
    EXPECT_EQ(ReadFile(folder / "c.xml.bak"), "old");
    EXPECT_TRUE(fs::is_symlink(folder / "c.xml.bak.1"));
    EXPECT_TRUE(fs::is_symlink(folder / "c.xml.bak.2"));
    EXPECT_TRUE(fs::is_empty(folder / "nowhere"));
}

struct stat statOfLink(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

struct Meddling {
    const char* label;
    void (*meddle)(const fs::path& file); // what another writer does after the read
    const char* reason;
};

void PrintTo(const Meddling& c, std::ostream* os) {
    *os << c.label;
}

class ChangedSinceRead : public ::testing::TestWithParam<Meddling> {};

// Someone else's change between the read and the save is refused, with nothing written; --force
// writes anyway.
TEST_P(ChangedSinceRead, IsRefusedUnlessForced) {
    const Meddling& c = GetParam();
    TempFolder folder;
    const fs::path path = folder / "c.xml";
    WriteFile(path, "as read");
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
    TSaveOptions options;
    options.expected = TakeFileIdentity(path);
    c.meddle(path);
    const auto before = test::FileNames(folder.path());
    const std::string onDisk = fs::exists(path) ? ReadFile(path) : "";
    EXPECT_EQ(test::ErrorOf<EFileChanged>([&] { SaveFileWithBackup(path, "ours", options); }),
              "Cannot save the file \"" + path.string() + "\": " + c.reason);
    EXPECT_EQ(test::FileNames(folder.path()), before);
    if (fs::exists(path)) {
        EXPECT_EQ(ReadFile(path), onDisk);
    }
    options.force = true;
    EXPECT_EQ(SaveFileWithBackup(path, "ours", options), TSaveResult::Written);
    EXPECT_EQ(ReadFile(path), "ours");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedSinceRead,
    ::testing::Values(Meddling{"content of the same size",
                               [](const fs::path& p) {
                                   const auto time = fs::last_write_time(p);
                                   WriteFile(p, "as READ");
                                   fs::last_write_time(p, time); // the same time too: only the content tells
                               },
                               "it changed since it was read; nothing saved"},
                      Meddling{"another file renamed over it",
                               [](const fs::path& p) {
                                   const auto time = fs::last_write_time(p);
                                   WriteFile(p.string() + ".other", "as read");
                                   fs::last_write_time(p.string() + ".other", time);
                                   fs::rename(p.string() + ".other", p);
                               },
                               "it changed since it was read; nothing saved"},
                      Meddling{"deleted", [](const fs::path& p) { fs::remove(p); },
                               "it was deleted since it was read; nothing saved"},
                      Meddling{"a link to another file in its place",
                               [](const fs::path& p) {
                                   fs::copy_file(p, p.string() + ".copy");
                                   fs::remove(p);
                                   fs::create_symlink(p.filename().string() + ".copy", p);
                               },
                               "it changed since it was read; nothing saved"}),
    test::NameFromLabel());

TEST(SaveFileWithBackup, AFileCreatedSinceTheReadIsRefused) {
    TempFolder folder;
    const fs::path path = folder / "c.xml";
    TSaveOptions options;
    options.expected = TakeFileIdentity(path);
    EXPECT_FALSE(options.expected->exists);
    WriteFile(path, "someone else's");
    EXPECT_EQ(test::ErrorOf<EFileChanged>([&] { SaveFileWithBackup(path, "ours", options); }),
              "Cannot save the file \"" + path.string() +
                  "\": it changed since it was read (a file was created there); nothing saved");
    EXPECT_EQ(ReadFile(path), "someone else's");
    // As read: saved, and the identity of the unchanged file lets the next save through.
    options.expected = TakeFileIdentity(path);
    EXPECT_EQ(SaveFileWithBackup(path, "ours", options), TSaveResult::Written);
}

// No write bit for anyone: someone meant the file to stay as it is.
TEST(SaveFileWithBackup, ReadOnlyFileIsReplacedOnlyWhenForced) {
    TempFolder folder;
    const fs::path path = folder / "c.xml";
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(test::ErrorOf<EReadOnlyFile>([&] { SaveFileWithBackup(path, "new"); }),
              "Cannot save the file \"" + path.string() +
                  "\": it is read-only (no one may write it); nothing saved");
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(test::FileNames(folder.path()), std::set<std::string>{"c.xml"});
    TSaveOptions forced;
    forced.force = true;
    EXPECT_EQ(SaveFileWithBackup(path, "new", forced), TSaveResult::Written);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(statOfLink(path).st_mode & 07777, 0444u);
    EXPECT_EQ(statOfLink(folder / "c.xml.bak").st_mode & 07777, 0444u);
}

TEST(FileLock, ASecondWriterWaitsThenFailsAndTheLockFileIsPrivate) {
    TempFolder folder;
    const fs::path path = folder.write("c.xml", "x");
    const mode_t mask = ::umask(0);
    std::optional<TFileLock> first(std::in_place, path, std::chrono::milliseconds(0));
    ::umask(mask);
    EXPECT_EQ(statOfLink(folder / ".c.xml.lock").st_mode & 07777, 0600u);
    int waited = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(test::ErrorOf<EFileLocked>(
                  [&] { TFileLock second(path, std::chrono::milliseconds(300), [&] { ++waited; }); }),
              "Cannot save the file \"" + path.string() + "\": another writer holds its lock (\"" +
                  (folder / ".c.xml.lock").string() + "\") and did not let go within 0 s; nothing saved");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(waited, 1);
    // Let go (as when a process dies): the next writer gets it at once, the lock file stays.
    first.reset();
    TFileLock third(path, std::chrono::milliseconds(0), [&] { ++waited; });
    EXPECT_EQ(waited, 1);
    EXPECT_EQ(test::FileNames(folder.path()), (std::set<std::string>{".c.xml.lock", "c.xml"}));
}

TEST(FileLock, ALinkAtTheLockFilesNameIsNeverFollowed) {
    TempFolder folder;
    const fs::path path = folder.write("c.xml", "x");
    const fs::path victim = folder.write("victim", "untouched");
    fs::create_symlink(victim, folder / ".c.xml.lock");
    EXPECT_EQ(test::ErrorOf<EInOutError>([&] { TFileLock lock(path, std::chrono::milliseconds(0)); }),
              "Cannot save the file \"" + path.string() + "\": its lock file \"" +
                  (folder / ".c.xml.lock").string() + "\" is a symbolic link, which is never followed");
    EXPECT_EQ(ReadFile(victim), "untouched");
}

} // namespace
} // namespace velto
