#include "SafeFile.h"
#include "ConfigurationData.h"
#include "Errors.h"
#include "TestFiles.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <chrono>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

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
    const auto before = listing(folder.path());
    const std::string content(300 * 1024, 'n');
    const fs::path target = folder / c.target;
    try {
        ReplaceFileSafely(target, content,
                          c.failWrite ? failingHalfWay(content.size()) : TFileWriteFunction{});
        FAIL() << "replaced";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.what(), "Cannot save the file \"" + target.string() + "\": " + c.reason);
    }
    EXPECT_EQ(ReadFile(folder / "config.xml"), "old content\n");
    EXPECT_EQ(listing(folder.path()), before);
    EXPECT_EQ(listing(folder / "dir.xml"), std::set<std::string>{"inside"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedReplacement,
    ::testing::Values(FaultCase{"disk full mid file", "config.xml", true, "No space left on device"},
                      FaultCase{"target is a folder", "dir.xml", false, "Is a directory"},
                      FaultCase{"folder missing", "nowhere/config.xml", false, "No such file or directory"}),
    test::NameFromLabel());

TEST(ReplaceFileSafely, KeepsPermissionBitsAndGivesNewFilesTheDefault) {
    TempFolder folder;
    const auto existing = folder / "a.xml";
    WriteFile(existing, "old");
    ::chmod(existing.c_str(), 0604);
    ReplaceFileSafely(existing, "new");
    EXPECT_EQ(ReadFile(existing), "new");
    EXPECT_EQ(fs::status(existing).permissions() & fs::perms::all, fs::perms(0604));

    const mode_t mask = ::umask(022);
    ReplaceFileSafely(folder / "b.xml", "fresh");
    ::umask(mask);
    EXPECT_EQ(fs::status(folder / "b.xml").permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_EQ(listing(folder.path()), (std::set<std::string>{"a.xml", "b.xml"}));
}

TEST(ReplaceFileSafely, ReplacesTheFileALinkPointsTo) {
    TempFolder folder;
    WriteFile(folder / "real.xml", "old");
    fs::create_symlink(folder / "real.xml", folder / "link.xml");
    ReplaceFileSafely(folder / "link.xml", "new");
    EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
    EXPECT_EQ(ReadFile(folder / "real.xml"), "new");
}

TEST(SaveFileWithBackup, FailedFirstSaveStillLeavesTheOldFileInBoth) {
    TempFolder folder;
    const auto path = folder / "c.xml";
    WriteFile(path, "before this run");
    const std::string content(200 * 1024, 'z');
    // The backup is written first, so the failure hits it; nothing changes.
    EXPECT_THROW(SaveFileWithBackup(path, content, failingHalfWay(content.size())), EInOutError);
    EXPECT_EQ(ReadFile(path), "before this run");
    SaveFileWithBackup(path, "first");
    SaveFileWithBackup(path, "second");
    EXPECT_EQ(ReadFile(path), "second");
    EXPECT_EQ(ReadFile(folder / "c.xml.bak"), "before this run");
}

// A process id that no longer runs: a child that has already been waited for.
pid_t finishedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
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

TEST(SaveConfigFaults, TargetFolderOrMissingFolderFailCleanly) {
    test::InstallTestKeys();
    TempFolder folder;
    fs::create_directory(folder / "taken.xml");
    TRestServerConfiguration c;
    c.ConfigList().Add(1, std::make_unique<TDbConnectionSettings>(1, "a"));
    for (const fs::path& target : {folder / "taken.xml", folder / "none" / "c.xml"}) {
        EXPECT_THROW(c.SaveConfig(target.string()), EInOutError) << target;
    }
    EXPECT_EQ(listing(folder.path()), std::set<std::string>{"taken.xml"});
    EXPECT_TRUE(fs::is_empty(folder / "taken.xml"));
}

} // namespace
} // namespace velto
