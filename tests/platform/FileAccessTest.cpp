/*
 * Checks how permission bits and ownership are turned into answers about who may add, read or
 * write files, and into the shell commands that restrict access. MayAddFilesTo and ExposureOfMode
 * work on plain values, so their tables can use owners and modes without touching the disk.
 * ExposureOf, OwnerOf and AccountName ask the system and are tested with files in temporary
 * folders and with known user ids.
 */
#include "platform/FileAccess.h"

#include "support/TestFiles.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velto::platform {
namespace {

using test::TempFolder;

struct FolderCase {
    const char* label;
    TAccessFacts folder;
    TAccount account;
    bool mayAdd;
};

// The account 1001 of group 100, in group 200 besides.
const TAccount kUser{1001, 100, {100, 200}};

// Folders are given as user, group and mode. The first class that fits decides alone: owner, then
// group, then others, and its digit needs both write (2) and search (1). For {5, 200, 0703} kUser
// is not the owner but belongs to group 200, whose digit is 0, so the 3 for others doesn't help.
const FolderCase kFolders[] = {
    {"root may always", {5, 5, 0000}, {0, 0, {}}, true},
    {"owner with write and search", {1001, 5, 0300}, kUser, true},
    {"owner without search", {1001, 5, 0200}, kUser, false},
    {"owner without write", {1001, 5, 0577}, kUser, false},
    // The owner's bits decide for the owner, even when the group's or others' would allow.
    {"owner denied though others may", {1001, 100, 0077}, kUser, false},
    {"own group", {5, 100, 0030}, kUser, true},
    {"other group it belongs to", {5, 200, 0030}, kUser, true},
    {"group bits decide for a member", {5, 200, 0703}, kUser, false},
    {"group it does not belong to", {5, 300, 0030}, kUser, false},
    {"others with write and search", {5, 300, 0003}, kUser, true},
    {"others with write only", {5, 300, 0002}, kUser, false},
};

class MayAddFilesToTest : public testing::TestWithParam<FolderCase> {};

TEST_P(MayAddFilesToTest, FollowsTheClassTheAccountFallsIn) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(MayAddFilesTo(c.folder, c.account), c.mayAdd);
}

INSTANTIATE_TEST_SUITE_P(Bits, MayAddFilesToTest, testing::ValuesIn(kFolders), test::NameFromLabel());

struct ExposureCase {
    const char* label;
    mode_t mode;
    bool read;
    bool write;
    const char* permissions;
};

// The owner's digit never counts as exposure. In 0640 the group's 4 means others may read, in 0620
// its 2 means they may write.
const ExposureCase kModes[] = {
    {"owner alone", 0600, false, false, "0600"},
    {"group reads", 0640, true, false, "0640"},
    {"others read", 0604, true, false, "0604"},
    {"group writes", 0620, false, true, "0620"},
    {"everyone reads and writes", 0666, true, true, "0666"},
    {"set-user-ID shown too", 04600, false, false, "4600"},
};

class ExposureOfTest : public testing::TestWithParam<ExposureCase> {};

TEST_P(ExposureOfTest, ReportsWhoElseMayReadOrWrite) {
    const ExposureCase& c = GetParam();
    const TempFolder folder;
    const std::filesystem::path file = folder.write("keys", "k");
    // chmod sets the exact mode, whereas the mode of a newly created file depends on the umask.
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const std::optional<TExposure> exposure = ExposureOf(file);
    ASSERT_TRUE(exposure);
    EXPECT_EQ(exposure->othersMayRead, c.read);
    EXPECT_EQ(exposure->othersMayWrite, c.write);
    EXPECT_EQ(exposure->permissions, c.permissions);
    // Expects the path unquoted, so the temporary folder's path must have no blanks or other
    // characters that a shell treats specially.
    EXPECT_EQ(exposure->restrictCommand, "chmod 600 " + file.string());
    EXPECT_FALSE(exposure->foreignOwner) << "the file is ours";
}

INSTANTIATE_TEST_SUITE_P(Modes, ExposureOfTest, testing::ValuesIn(kModes), test::NameFromLabel());

struct ModeCase {
    const char* label;
    std::uint32_t mode;
    const char* path;
    bool read;
    bool write;
    const char* permissions;
    const char* command; // pasted into a shell, it names the one file
};

// Modes may carry the file type, as stat gives it: 0100600 is a regular file and shows as "0600".
// Paths with special characters go in single quotes, which also keep $HOME from being expanded. A
// quote inside closes the quoting, follows as \' and opens it again, so it's becomes 'it'\''s'.
const ModeCase kModesOfPaths[] = {
    {"owner alone", 0100600, "/etc/ssl/key.pem", false, false, "0600", "chmod 600 /etc/ssl/key.pem"},
    {"others write", 0100602, "/k", false, true, "0602", "chmod 600 /k"},
    {"group reads and writes", 0100660, "k.pem", true, true, "0660", "chmod 600 k.pem"},
    {"a blank in the path", 0644, "/srv/my keys/k.pem", true, false, "0644",
     "chmod 600 '/srv/my keys/k.pem'"},
    {"a quote in the path", 0604, "/srv/it's.pem", true, false, "0604", "chmod 600 '/srv/it'\\''s.pem'"},
    {"a dollar in the path", 0640, "/srv/$HOME.pem", true, false, "0640", "chmod 600 '/srv/$HOME.pem'"},
};

class ExposureOfModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ExposureOfModeTest, ReadsTheBitsAndQuotesTheCommand) {
    const ModeCase& c = GetParam();
    const TExposure exposure = ExposureOfMode(c.mode, c.path);
    EXPECT_EQ(exposure.othersMayRead, c.read);
    EXPECT_EQ(exposure.othersMayWrite, c.write);
    EXPECT_EQ(exposure.permissions, c.permissions);
    EXPECT_EQ(exposure.restrictCommand, c.command);
}

INSTANTIATE_TEST_SUITE_P(Bits, ExposureOfModeTest, testing::ValuesIn(kModesOfPaths), test::NameFromLabel());

TEST(ExposureOf, NothingForAMissingFile) {
    const TempFolder folder;
    EXPECT_FALSE(ExposureOf(folder / "none"));
}

TEST(ExposureOf, NamesAForeignOwner) {
    // GTEST_SKIP returns from the test, so nothing below runs without root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    const TempFolder folder;
    const std::filesystem::path file = folder.write("keys", "k");
    // nobody (65534) exists on Debian; a number without an account shows as the number alone.
    struct Owner {
        uid_t uid;
        const char* shown;
    };
    // Both rounds use the same file; root may change its owner again after giving it away. 54321
    // must have no account on the machine, which the AccountName test assumes too.
    for (const Owner owner : {Owner{65534, "nobody (uid 65534)"}, Owner{54321, "uid 54321"}}) {
        ASSERT_EQ(::chown(file.c_str(), owner.uid, 0), 0);
        const std::optional<TExposure> exposure = ExposureOf(file);
        ASSERT_TRUE(exposure);
        EXPECT_TRUE(exposure->foreignOwner);
        EXPECT_EQ(exposure->owner, owner.shown);
        EXPECT_EQ(exposure->giveCommand, "chown root " + file.string());
    }
}

TEST(OwnerOf, TheFileOwnerWithItsGroups) {
    const TempFolder folder;
    const std::filesystem::path file = folder.write("config", "c");
    // The file was just created by this process, so its owner must be the effective user.
    const std::optional<TAccount> owner = OwnerOf(file);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->user, ::geteuid());
    EXPECT_EQ(owner->group, ::getegid());
    // A process may run under a user id that has no account, as is common in containers; then
    // there is no name and no group membership to look up.
    if (AccountName(owner->user)) {
        // The account's own group is among those it belongs to.
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_NE(std::find(owner->groups.begin(), owner->groups.end(), info.st_gid), owner->groups.end());
    }
    // A missing file has no owner to report, so the result is empty rather than a default account.
    EXPECT_FALSE(OwnerOf(folder / "none"));
}

TEST(AccountName, KnownAndUnknownUsers) {
    EXPECT_EQ(AccountName(0), "root");
    EXPECT_FALSE(AccountName(54321));
}

} // namespace
} // namespace velto::platform
