// Where options may stand on velto-config's command line, what counts as a value, and what a
// mistyped command or option is answered with, through the built program.
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace velto {
namespace {

namespace fs = std::filesystem;

// A writable copy of the example, and a second file that differs from it, in a folder of their own.
class Files {
public:
    // Both paths come from writes into FFolder, so the folder has to exist before them; members
    // are built in the order of their declaration, whatever the order of this list. The copy
    // starts out equal to the example, which lets a test compare the two after a run to see that
    // nothing was written.
    Files()
        : FFile(FFolder.write("c.xml", test::ReadFile(example()))),
          FOther(FFolder.write("other.xml",
                               test::ReadFile(test::SharedTestData() / "config" / "clientmode_5.xml"))) {}
    static fs::path example() { return test::SharedTestData() / "config" / "example.xml"; }
    const fs::path& file() const { return FFile; }

    // "@file", "@other" and "@keys" in an argument stand for the copy, the second file and the
    // test key file.
    std::vector<std::string> expand(std::vector<std::string> args) const {
        // args was taken by value, so the marks are replaced in this function's own list and the
        // case tables keep theirs.
        for (std::string& a : args) {
            // The pairs spell out their type because a loop over a braced list needs every element
            // to have the same one; a bare literal and a path would not be deduced.
            for (const auto& [mark, path] :
                 {std::pair<std::string, fs::path>("@file", FFile),
                  std::pair<std::string, fs::path>("@other", FOther),
                  std::pair<std::string, fs::path>("@keys", test::TestKeyFile())}) {
                // The mark is looked for anywhere in the argument, not compared with the whole of
                // it, so that "--keys=@keys" becomes "--keys=" and the path. One place per mark is
                // replaced in each argument.
                if (const auto at = a.find(mark); at != std::string::npos) {
                    a.replace(at, mark.size(), path.string());
                }
            }
        }
        return args;
    }

    // Runs the built program with the marks expanded. VELTO_KEYS_FILE is passed with every run, so
    // that what the tester's own shell has set does not decide the result; a case that needs keys
    // names them with --keys.
    test::ProcessResult run(const std::vector<std::string>& args, const std::string& input = {}) const {
        return test::RunProcess(VELTO_CONFIG_EXE, expand(args), input, {{"VELTO_KEYS_FILE", ""}});
    }

private:
    // Declared ahead of the paths because they are initialized from writes into it, and so it also
    // outlives them.
    test::TempFolder FFolder;
    fs::path FFile;
    fs::path FOther;
};

// One command line written in two ways. The run of late is the reference that the run of early has
// to repeat, so the table needs no expected output, just the exit code both share.
struct PlacementCase {
    const char* label;
    std::vector<std::string> early; // options before the command
    std::vector<std::string> late;  // the same options after it
    int exitCode = 0;               // check finds errors in the copy, diff a difference
};

// GoogleTest finds this by the type's namespace and prints the label for a failed case; without it
// the report would show the bytes of the struct.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.label;
}

class OptionsBeforeTheCommand : public ::testing::TestWithParam<PlacementCase> {};

// The late form runs first and must itself give the expected exit code and some output. Without
// those two checks a pair of runs that fail in the same way would count as a match.
TEST_P(OptionsBeforeTheCommand, WorkAsAfterIt) {
    const Files files;
    const test::ProcessResult late = files.run(GetParam().late);
    ASSERT_EQ(late.exitCode, GetParam().exitCode) << late.err;
    // ASSERT, because an empty output here would make the comparison of the two outputs below say
    // nothing.
    ASSERT_NE(late.out, "");
    const test::ProcessResult early = files.run(GetParam().early);
    EXPECT_EQ(early.exitCode, late.exitCode) << early.err;
    EXPECT_EQ(early.out, late.out);
    EXPECT_EQ(early.err, late.err);
    // Neither run wrote the file: both printed to stdout.
    EXPECT_EQ(test::ReadFile(files.file()), test::ReadFile(Files::example()));
}

// The exit code is left at 0 except for check, which finds errors in the copy, and diff, whose two
// files differ. The set case sends its result to stdout with "--output -", since the shared test
// also expects the file to stay equal to the example. In the inline case the early form joins
// option and value and the late form separates them, so the two spellings are compared as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsBeforeTheCommand,
    ::testing::Values(
        PlacementCase{
            "keys before show", {"--keys", "@keys", "show", "@file"}, {"show", "@file", "--keys", "@keys"}},
        PlacementCase{"keys with its value inline",
                      {"--keys=@keys", "show", "--show-secrets", "@file"},
                      {"show", "@file", "--show-secrets", "--keys", "@keys"}},
        PlacementCase{"flag and keys before show",
                      {"--fingerprints", "--keys", "@keys", "show", "@file"},
                      {"show", "@file", "--fingerprints", "--keys", "@keys"}},
        PlacementCase{"json before check",
                      {"--json", "check", "@file", "--keys", "@keys"},
                      {"check", "@file", "--json", "--keys", "@keys"},
                      1},
        PlacementCase{"json before diff",
                      {"--json", "--keys", "@keys", "diff", "@file", "@other"},
                      {"diff", "@file", "@other", "--json", "--keys", "@keys"},
                      1},
        PlacementCase{
            "write options before set",
            {"--output", "-", "--keys", "@keys", "set", "@file", "connectionSettings.port", "9000"},
            {"set", "@file", "connectionSettings.port", "9000", "--output", "-", "--keys", "@keys"}},
        PlacementCase{"end of options before the command",
                      {"--keys", "@keys", "--", "show", "@file"},
                      {"show", "@file", "--keys", "@keys"}}),
    test::NameFromLabel());

// A plain TEST may share the name of the parameterized class: the cases above are registered as
// Cases/OptionsBeforeTheCommand, so the two suites stay apart. Here an option with its value
// stands before the command, and --help must still reach show's own usage, not the general one.
TEST(OptionsBeforeTheCommand, HelpAfterTheCommandStillShowsItsUsage) {
    const Files files;
    const test::ProcessResult r = files.run({"--keys", "@keys", "show", "--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("usage: velto-config show FILE")) << r.out;
}

// How the expected text meets stderr.
enum class Match { Exact, Start, StartThenUsage };

// A command line the program must turn down. err may hold the marks of Files::expand, and match
// says how much of stderr it has to cover.
struct RefusalCase {
    const char* label;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
    Match match;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class CommandLineRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Checks the message and that a refusal has no effects: stdout stays empty and the copy still
// equals the example, also for commands such as set and add-entry that would write it.
TEST_P(CommandLineRefusals, SayWhatIsWrongAndWriteNothing) {
    const RefusalCase& c = GetParam();
    const Files files;
    const test::ProcessResult r = files.run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // expand() works on a list, so the one expected text goes in as a list of one and is taken out
    // again.
    const std::string expected = files.expand({c.err})[0];
    if (c.match == Match::Exact) {
        EXPECT_EQ(r.err, expected);
    } else {
        // Start and StartThenUsage both come through here; the usage text is long and is not
        // pinned by the table beyond its first words.
        EXPECT_TRUE(r.err.starts_with(expected)) << r.err;
    }
    // The line break in front of "usage:" makes sure that the usage follows a message and does not
    // stand alone.
    if (c.match == Match::StartThenUsage) {
        EXPECT_NE(r.err.find("\nusage: velto-config "), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::ReadFile(files.file()), test::ReadFile(Files::example()));
}

// Exit code 2 with "velto-config:" marks a command line that can't be understood; 1 with "error:"
// comes from a command that was understood and then failed. Suggestions for an option are drawn
// from the command's own options: "set --chek" gets the usage of set and no hint, while "chek" as
// a command gets `check`. An argument such as "-1" or "-3" passes as a value and is judged by the
// command, but "-x.xml" is taken for an option unless it stands after "--".
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefusals,
    ::testing::Values(
        // A near miss names what was meant, without the usage text.
        RefusalCase{"command one letter off",
                    {"shwo", "@file"},
                    2,
                    "velto-config: unknown command shwo\ndid you mean `show`?\n",
                    Match::Exact},
        RefusalCase{"command one letter too many",
                    {"sett", "@file"},
                    2,
                    "velto-config: unknown command sett\ndid you mean `set`?\n",
                    Match::Exact},
        RefusalCase{"command two letters off",
                    {"chek", "@file"},
                    2,
                    "velto-config: unknown command chek\ndid you mean `check`?\n",
                    Match::Exact},
        RefusalCase{"start of one command",
                    {"encrypt"},
                    2,
                    "velto-config: unknown command encrypt\ndid you mean `encrypt-value`?\n",
                    Match::Exact},
        RefusalCase{"start of another command",
                    {"add", "@file"},
                    2,
                    "velto-config: unknown command add\ndid you mean `add-entry`?\n",
                    Match::Exact},
        RefusalCase{"option one letter off",
                    {"show", "@file", "--kyes", "@keys"},
                    2,
                    "velto-config: unknown option --kyes\ndid you mean `--keys`?\n",
                    Match::Exact},
        RefusalCase{"start of one option",
                    {"show", "@file", "--show"},
                    2,
                    "velto-config: unknown option --show\ndid you mean `--show-secrets`?\n",
                    Match::Exact},
        RefusalCase{"option with one dash",
                    {"convert", "@file", "-force"},
                    2,
                    "velto-config: unknown option -force\ndid you mean `--force`?\n",
                    Match::Exact},
        RefusalCase{"option before the command one letter off",
                    {"--kyes", "@keys", "show", "@file"},
                    2,
                    "velto-config: unknown option --kyes\ndid you mean `--keys`?\n",
                    Match::Exact},
        RefusalCase{"option of another command, one letter off",
                    {"set", "@file", "--chek"},
                    2,
                    "velto-config: unknown option --chek\nusage: velto-config set",
                    Match::StartThenUsage},
        // Nothing close: the usage as before.
        RefusalCase{"command far from every one",
                    {"xyzzy"},
                    2,
                    "velto-config: unknown command xyzzy\nusage: velto-config <command>",
                    Match::StartThenUsage},
        RefusalCase{"start of several commands",
                    {"d"},
                    2,
                    "velto-config: unknown command d\nusage: velto-config <command>",
                    Match::StartThenUsage},
        RefusalCase{"option far from every one",
                    {"show", "@file", "--verbose"},
                    2,
                    "velto-config: unknown option --verbose\nusage: velto-config show",
                    Match::StartThenUsage},
        RefusalCase{"option before a command that does not take it",
                    {"--id", "5", "show", "@file"},
                    2,
                    "velto-config: unknown option --id\nusage: velto-config show",
                    Match::StartThenUsage},
        RefusalCase{"option before the command without its value",
                    {"--keys"},
                    2,
                    "velto-config: option --keys needs a value\nusage: velto-config <command>",
                    Match::StartThenUsage},
        RefusalCase{"only options",
                    {"--keys", "@keys"},
                    2,
                    "velto-config: no command given\nusage: velto-config <command>",
                    Match::StartThenUsage},
        RefusalCase{"file name that looks like an option",
                    {"show", "-x.xml"},
                    2,
                    "velto-config: unknown option -x.xml (an argument that starts with \"-\" goes after --)\n"
                    "usage: velto-config show",
                    Match::StartThenUsage},
        // A value that starts with "-" reaches the command's own check.
        RefusalCase{"file name after the end of options",
                    {"show", "--", "-x.xml"},
                    1,
                    "error: File not found: \"-x.xml\"\n",
                    Match::Exact},
        RefusalCase{"negative port",
                    {"set", "@file", "connectionSettings.port", "-1", "--keys", "@keys"},
                    1,
                    "error: connectionSettings.port: -1 is not a port number (0 to 65535)\n",
                    Match::Exact},
        RefusalCase{"negative level",
                    {"set", "@file", "connectionSettings.eventLogLevel", "-2", "--keys", "@keys"},
                    1,
                    "error: connectionSettings.eventLogLevel: -2 is not one of",
                    Match::Start},
        RefusalCase{"negative entry ID",
                    {"remove-entry", "@file", "-3", "--keys", "@keys"},
                    1,
                    "error: There is no entry with ID -3 (dbConnections[-3])\n",
                    Match::Exact},
        RefusalCase{
            "negative option value",
            {"set", "@file", "connectionSettings.port", "1", "--wait", "-5"},
            2,
            "velto-config: --wait takes a whole number from 0 to 86400, not \"-5\"\nusage: velto-config set",
            Match::StartThenUsage},
        RefusalCase{
            "negative ID of a new entry",
            {"add-entry", "@file", "--id", "-4", "--name", "x", "--database-id", "1", "--keys", "@keys"},
            1,
            "error: The ID of an entry is 0 or more, not -4\n",
            Match::Exact}),
    test::NameFromLabel());

struct EndOfOptionsCase {
    const char* label;
    std::vector<std::string> args;
};

void PrintTo(const EndOfOptionsCase& c, std::ostream* os) {
    *os << c.label;
}

// Without members of its own, the class just gives the test its parameter type and its suite name.
class EndOfOptions : public ::testing::TestWithParam<EndOfOptionsCase> {};

// After "--" a value that starts with "-" is set as it is.
TEST_P(EndOfOptions, TakesWhatFollowsAsValues) {
    // The value is set by one run and read back by a second one, so the check covers what was
    // stored in the file and not just what set reported.
    const Files files;
    const test::ProcessResult set = files.run(GetParam().args);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const test::ProcessResult shown = files.run({"show", "@file", "--keys", "@keys"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["connectionSettings"]["serviceName"], "-svc");
}

// Nothing after "--" is read as an option, so --keys has to come before it in each row. The rows
// move "--" from just before the value to before the file name, and the last one puts --keys ahead
// of the command.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfOptions,
    ::testing::Values(
        EndOfOptionsCase{"before the value",
                         {"set", "@file", "connectionSettings.serviceName", "--keys", "@keys", "--", "-svc"}},
        EndOfOptionsCase{"before every argument",
                         {"set", "--keys", "@keys", "--", "@file", "connectionSettings.serviceName", "-svc"}},
        EndOfOptionsCase{
            "with the options before the command",
            {"--keys", "@keys", "set", "@file", "connectionSettings.serviceName", "--", "-svc"}}),
    test::NameFromLabel());

} // namespace
} // namespace velto
