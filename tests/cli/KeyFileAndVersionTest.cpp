/*
 * Runs the built velto-config as a separate process and compares its exit code and output with
 * what is expected. One test covers the version line; the parameterised one puts a key file with a
 * chosen mode in a temporary folder, lets the program find it in one of three ways, and runs
 * `show` on a good and then a bad configuration. The expected warning is built once and used for
 * both runs.
 */
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velto {
namespace {

namespace fs = std::filesystem;

TEST(VersionOption, PrintsTheProjectVersion) {
    const auto r = test::RunProcess(VELTO_CONFIG_EXE, {"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("velto-config ") + VELTO_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

// How the key file is found, and the mode it has.
enum class Found { Option, Environment, BesideTheProgram };

struct AccessCase {
    const char* name;
    Found found;
    fs::perms mode;
    const char* shownMode; // as the warning names it; empty: no warning
};

class KeyFileWarning : public testing::TestWithParam<AccessCase> {};

// Whatever finds the file, one that others may read is named on stderr and still works; the
// warning also comes with a failed command, before its error.
TEST_P(KeyFileWarning, OnStderrAndTheKeysStillWork) {
#ifdef _WIN32
    GTEST_SKIP() << "the cases set POSIX modes; Windows' warning comes from the ACL, checked through "
                    "velto-config.exe by scripts/test-windows";
#endif
    const AccessCase& c = GetParam();
    test::TempFolder dir;
    fs::path program = VELTO_CONFIG_EXE;
    const fs::path keys = dir.path() / "velto-keys.conf";
    fs::copy_file(test::TestKeyFile(), keys);
    // The mode is set after the copy, so that the case decides it and not the mode of the source
    // file.
    fs::permissions(keys, c.mode);
    std::vector<std::string> options;
    // The variable is given in each case, empty unless it is the way under test, so that a value
    // set where the tests run does not choose the key file.
    std::map<std::string, std::string> env{{"VELTO_KEYS_FILE", ""}};
    if (c.found == Found::Option) {
        options = {"--keys", keys.string()};
    } else if (c.found == Found::Environment) {
        env["VELTO_KEYS_FILE"] = keys.string();
    } else {
        // The program is copied next to velto-keys.conf, and neither an option nor the variable
        // names the file, so only its place beside the program can lead to it.
        program = dir.path() / "velto-config";
        fs::copy_file(VELTO_CONFIG_EXE, program);
    }
    const std::string warning = *c.shownMode == '\0'
                                    ? ""
                                    : "warning: Key file " + keys.string() +
                                          " is readable by group or others (permissions " + c.shownMode +
                                          "); restrict it to its owner: chmod 600 " + keys.string() + "\n";

    std::vector<std::string> args{"show", (test::SharedTestData() / "config" / "example.xml").string(),
                                  "--show-secrets"};
    // The options go at the end so that args[1] stays the configuration file, which the second run
    // replaces.
    args.insert(args.end(), options.begin(), options.end());
    const auto shown = test::RunProcess(program.string(), args, {}, env);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("\"password\": \"S3cret!\""), std::string::npos) << shown.out;
    EXPECT_EQ(shown.err, warning);

    args[1] = (test::SharedTestData() / "config" / "duplicate_id.xml").string();
    const auto failed = test::RunProcess(program.string(), args, {}, env);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, warning + "error: Duplicates not allowed\n");
}

using P = fs::perms;
// The owner can read the file in each case, and the shown mode is the sum of the bits: 0400 + 0040
// + 0004 gives 0444.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyFileWarning,
    testing::Values(
        AccessCase{"OptionPrivate", Found::Option, P::owner_read | P::owner_write, ""},
        AccessCase{"OptionEverybody", Found::Option, P::owner_read | P::group_read | P::others_read, "0444"},
        AccessCase{"EnvironmentGroup", Found::Environment, P::owner_read | P::owner_write | P::group_read,
                   "0640"},
        AccessCase{"BesidePrivate", Found::BesideTheProgram, P::owner_read, ""},
        AccessCase{"BesideOthers", Found::BesideTheProgram, P::owner_read | P::others_read, "0404"}),
    test::NameFromLabel());

} // namespace
} // namespace velto
