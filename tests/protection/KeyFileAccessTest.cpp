#include "KeyStore.h"
#include "TestKeys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
    const char* shownMode; // the mode the warning names, empty for no warning
};

class KeyFileAccess : public testing::TestWithParam<AccessCase> {};

// Only reading counts: a file its group may read leaks the keys as surely as one everybody reads.
TEST_P(KeyFileAccess, WarnsWhenGroupOrOthersMayRead) {
    test::TempDir dir;
    const auto file = dir.write("velto-keys.conf", "config_key_1 = 1\n");
    fs::permissions(file, GetParam().mode);
    const auto warning = KeyFileAccessWarning(file);
    if (*GetParam().shownMode == '\0') {
        EXPECT_EQ(warning, std::nullopt) << *warning;
        return;
    }
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(*warning, "Key file " + file.string() + " is readable by group or others (permissions " +
                            GetParam().shownMode + "); restrict it to its owner: chmod 600 " + file.string());
}

using P = fs::perms;
INSTANTIATE_TEST_SUITE_P(
    Modes, KeyFileAccess,
    testing::Values(AccessCase{"OwnerReadWrite", P::owner_read | P::owner_write, ""},
                    AccessCase{"OwnerReadOnly", P::owner_read, ""},
                    AccessCase{"GroupWriteOnly", P::owner_read | P::group_write, ""},
                    AccessCase{"GroupRead", P::owner_read | P::owner_write | P::group_read, "0640"},
                    AccessCase{"OthersRead", P::owner_read | P::others_read, "0404"},
                    AccessCase{"Everybody", P::owner_read | P::owner_write | P::group_read | P::others_read,
                               "0644"},
                    AccessCase{"AllBits", P::all, "0777"}),
    [](const testing::TestParamInfo<AccessCase>& info) { return info.param.name; });

TEST(KeyFileAccessLink, ModeOfTheTargetCounts) {
    test::TempDir dir;
    const auto target = dir.write("keys.conf", "config_key_1 = 1\n");
    fs::permissions(target, P::owner_read | P::owner_write);
    const auto link = dir.path() / "velto-keys.conf";
    fs::create_symlink(target, link); // a link's own mode is always 0777
    EXPECT_EQ(KeyFileAccessWarning(link), std::nullopt);
    fs::permissions(target, P::others_read, fs::perm_options::add);
    EXPECT_TRUE(KeyFileAccessWarning(link).has_value());
}

TEST(KeyFileLookup, BesideTheProgramThenSystemWide) {
    EXPECT_EQ(DefaultKeyFiles(),
              (std::vector<fs::path>{ExecutableDir() / "velto-keys.conf", "/etc/velto/velto-keys.conf"}));
    EXPECT_EQ(SystemKeyFile(), "/etc/velto/velto-keys.conf");
}

// The warning belongs to the keys in use: a later file, a failure or keys from elsewhere replace it.
TEST(InstalledKeyFile, WarningFollowsTheInstalledFile) {
    test::TempDir dir;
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
