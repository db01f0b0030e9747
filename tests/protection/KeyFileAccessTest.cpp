#include "protection/KeyStore.h"
#include "support/ProcessFacts.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace velto {
namespace {

namespace fs = std::filesystem;

std::string testKeysText() {
    std::ifstream in(test::TestKeyFile(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct AccessCase {
    const char* name;
    fs::perms mode;
    const char* shownMode;           // the mode the warning names, empty for no warning
    const char* access = "readable"; // what the warning says group or others may do
};

// The warning as the command line prints it.
std::optional<std::string> warningText(const fs::path& file) {
    const std::optional<TKeyFileWarning> warning = KeyFileAccessWarning(file);
    return warning ? std::optional(KeyFileWarningMessage(*warning)) : std::nullopt;
}

class KeyFileAccess : public testing::TestWithParam<AccessCase> {};

// A file its group may read leaks the keys as surely as one everybody reads; one they may write
// lets them put in keys of their own, under which the next values written are theirs to read.
TEST_P(KeyFileAccess, WarnsWhenGroupOrOthersMayReadOrWrite) {
    test::TempFolder dir;
    const auto file = dir.write("velto-keys.conf", "config_key_1 = 1\n");
    fs::permissions(file, GetParam().mode);
    const auto warning = warningText(file);
    if (*GetParam().shownMode == '\0') {
        EXPECT_EQ(warning, std::nullopt) << *warning;
        return;
    }
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(*warning, "Key file " + file.string() + " is " + GetParam().access +
                            " by group or others (permissions " + GetParam().shownMode +
                            "); restrict it to its owner: chmod 600 " + file.string());
}

using P = fs::perms;
INSTANTIATE_TEST_SUITE_P(
    Modes, KeyFileAccess,
    testing::Values(
        AccessCase{"OwnerReadWrite", P::owner_read | P::owner_write, ""},
        AccessCase{"OwnerReadOnly", P::owner_read, ""},
        AccessCase{"GroupWriteOnly", P::owner_read | P::group_write, "0420", "writable"},
        AccessCase{"OthersWrite", P::owner_read | P::owner_write | P::others_write, "0602", "writable"},
        AccessCase{"GroupRead", P::owner_read | P::owner_write | P::group_read, "0640"},
        AccessCase{"OthersRead", P::owner_read | P::others_read, "0404"},
        AccessCase{"Everybody", P::owner_read | P::owner_write | P::group_read | P::others_read, "0644"},
        AccessCase{"AllBits", P::all, "0777", "readable and writable"}),
    test::NameFromLabel());

TEST(KeyFileAccessLink, ModeOfTheTargetCounts) {
    test::TempFolder dir;
    const auto target = dir.write("keys.conf", "config_key_1 = 1\n");
    fs::permissions(target, P::owner_read | P::owner_write);
    const auto link = dir.path() / "velto-keys.conf";
    fs::create_symlink(target, link); // a link's own mode is always 0777
    EXPECT_EQ(KeyFileAccessWarning(link), std::nullopt);
    fs::permissions(target, P::others_read, fs::perm_options::add);
    EXPECT_TRUE(KeyFileAccessWarning(link).has_value());
}

// Whoever owns the file can change it whatever its mode: only root and the user of the keys
// should. The owner's warning comes after the mode's.
TEST(KeyFileOwner, WarnsWhenNeitherRootNorTheCaller) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    test::TempFolder dir;
    const auto file = dir.write("velto-keys.conf", "config_key_1 = 1\n");
    fs::permissions(file, P::owner_read | P::owner_write);
    EXPECT_EQ(warningText(file), std::nullopt);
    ASSERT_EQ(::chown(file.c_str(), test::kThrowawayUid, 0), 0);
    const std::string owner =
        "Key file " + file.string() + " belongs to uid " + std::to_string(test::kThrowawayUid) +
        ", who is neither root nor you and can change the keys; give it to root: chown root " + file.string();
    EXPECT_EQ(warningText(file), owner);
    fs::permissions(file, P::group_write, fs::perm_options::add);
    EXPECT_EQ(warningText(file), "Key file " + file.string() +
                                     " is writable by group or others (permissions 0620); restrict it to "
                                     "its owner: chmod 600 " +
                                     file.string() + "\n" + owner);
    // A user with an account is named.
    ASSERT_EQ(::chown(file.c_str(), 65534, 0), 0);
    fs::permissions(file, P::owner_read | P::owner_write);
    const std::optional<std::string> named = warningText(file);
    ASSERT_TRUE(named.has_value());
    EXPECT_NE(named->find(" belongs to nobody (uid 65534), "), std::string::npos) << *named;
}

TEST(KeyFileLookup, BesideTheProgramThenSystemWide) {
    EXPECT_EQ(DefaultKeyFiles(),
              (std::vector<fs::path>{ExecutableDir() / "velto-keys.conf", "/etc/velto/velto-keys.conf"}));
    EXPECT_EQ(SystemKeyFile(), "/etc/velto/velto-keys.conf");
}

// The warning belongs to the keys in use: a later file, a failure or keys from elsewhere replace it.
TEST(InstalledKeyFile, WarningFollowsTheInstalledFile) {
    test::TempFolder dir;
    const auto open = dir.write("open.conf", testKeysText());
    fs::permissions(open, P::owner_read | P::owner_write | P::group_read | P::others_read);
    const auto closed = dir.write("closed.conf", testKeysText());
    fs::permissions(closed, P::owner_read | P::owner_write);

    ASSERT_TRUE(InstallKeysFromFile(open));
    EXPECT_EQ(InstalledKeyFileWarning(), KeyFileAccessWarning(open));
    EXPECT_TRUE(InstalledKeyFileWarning().has_value());
    ASSERT_TRUE(InstallKeysFromFile(closed));
    EXPECT_EQ(InstalledKeyFileWarning(), std::nullopt);

    ASSERT_TRUE(InstallKeysFromFile(open));
    EXPECT_FALSE(InstallKeysFromFile(dir.path() / "missing.conf"));
    EXPECT_EQ(InstalledKeyFileWarning(), std::nullopt);

    ASSERT_TRUE(InstallKeysFromFile(open));
    test::InstallTestKeys();
    EXPECT_EQ(InstalledKeyFileWarning(), std::nullopt);
}

} // namespace
} // namespace velto
