/*
 * Runs the built program on single values passed through stdin and checks its exit code, stdout
 * and stderr. A table of cases feeds one parameterized test, which picks the key source, starts
 * the process and compares the results. Encryption is compared with fixed texts, so it has to give
 * the same output for the same value and keys. Two further tests stand apart from the table: one
 * sends values through encryption and back, the other reads the help text.
 */
#include "support/RunProcess.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// From the shared vectors, made with the test keys.
constexpr const char* kPasswordText = "CgyfE1qNX8YABrT5dnfu75V7XDFiUAFLQTvXXz+p6Xnv"; // "Парола123"
// The first line holds 76 Base64 characters, or 57 bytes, and the second holds the one byte left
// over. The CR LF between them is part of the encrypted text and has to appear unchanged in
// stdout.
constexpr const char* kLongText =
    "CgtbI1pVJ6UMKQ848aAXBmtzBQvvlLoACaaEXeK7kxrfkeKfGQ3MSADsdUqPNG8piDM9eKjRKcFF\r\n5w==";
// The shortest length that forces a second line: 34 characters and 24 bytes of salts make 58
// bytes, one more than a line of 76 characters can hold.
const std::string kLongValue(34, 'z');

// How a case names its key file. None passes no option and leaves the variable empty;
// MissingOption passes a path that doesn't exist.
enum class Keys { Option, Environment, None, MissingOption };

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    Keys keys;
    int exitCode;
    std::string out; // exact stdout
    // An empty text here matches any stderr, so it checks nothing by itself; for exit code 0 the
    // test also requires stderr to be empty.
    std::string err; // stderr starts with this
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CliCase.
// Failure messages then show the case's name.
void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueCommands : public testing::TestWithParam<CliCase> {};

TEST_P(ValueCommands, Run) {
    const CliCase& c = GetParam();
    std::vector<std::string> args = c.args;
    // Set to empty unless the case asks for the variable, so that a None case can expect "No key
    // file found".
    std::map<std::string, std::string> env = {{"VELTO_KEYS_FILE", ""}};
    if (c.keys == Keys::Option) {
        // Added after the case's own arguments. A case that ends in a bare --keys therefore needs
        // Keys::None, or the option would no longer be last.
        args.insert(args.end(), {"--keys", test::TestKeyFile().string()});
    } else if (c.keys == Keys::MissingOption) {
        args.insert(args.end(), {"--keys", "/nonexistent/velto-keys.conf"});
    } else if (c.keys == Keys::Environment) {
        env["VELTO_KEYS_FILE"] = test::TestKeyFile().string();
    }
    const test::ProcessResult r = test::RunProcess(VELTO_CONFIG_EXE, args, c.input, env);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    if (c.exitCode == 0) {
        EXPECT_EQ(r.err, "");
    }
}

// Exit code 1 marks a value or key file that can't be used, 2 a wrong command line. "Парола123"
// gives the same text whether its line ends in LF or CR LF, so neither ending is encrypted. One
// decode-legacy case has no keys and still expects the decoding error, not the one about a missing
// key file: the text has to be rejected before keys are asked for.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueCommands,
    testing::Values(
        CliCase{"Encrypt",
                {"encrypt-value"},
                "Парола123\n",
                Keys::Option,
                0,
                std::string(kPasswordText) + "\n",
                ""},
        CliCase{"EncryptCrLfInput",
                {"encrypt-value"},
                "Парола123\r\n",
                Keys::Environment,
                0,
                std::string(kPasswordText) + "\n",
                ""},
        CliCase{"EncryptLongValueKeepsItsLineBreak",
                {"encrypt-value"},
                kLongValue + "\n",
                Keys::Option,
                0,
                std::string(kLongText) + "\n",
                ""},
        CliCase{"Decrypt",
                {"decrypt-value"},
                std::string(kPasswordText) + "\n",
                Keys::Option,
                0,
                "Парола123\n",
                ""},
        CliCase{"DecryptMultiLine",
                {"decrypt-value"},
                std::string(kLongText) + "\r\n",
                Keys::Environment,
                0,
                kLongValue + "\n",
                ""},
        CliCase{"DecryptInvalid",
                {"decrypt-value"},
                "bm90IGEgdmFsdWU=\n",
                Keys::Option,
                1,
                "",
                "error: TEncryptTools.DecryptString: invalid encrypted value\n"},
        CliCase{"DecodeLegacy",
                {"decode-legacy"},
                "пн6aNdMkF5t+KpyY6EPg==\n",
                Keys::Option,
                0,
                "Администратор\n",
                ""},
        CliCase{"DecodeLegacyNothingTrimmed",
                {"decode-legacy"},
                " пЮWmc=\n",
                Keys::Option,
                1,
                "",
                "error: Unable to decode string!\n"},
        CliCase{"DecodeLegacyHeaderErrorWithoutKeys",
                {"decode-legacy"},
                "Юп5mIrDwsC",
                Keys::None,
                1,
                "",
                "error: Unable to decode string!\n"},
        CliCase{"EncryptRefusesCharactersOutsideTheCodePage",
                {"encrypt-value"},
                "Парола日本\n",
                Keys::Option,
                1,
                "",
                "error: Cannot encrypt the value: it contains characters that the code page windows-1251 "
                "cannot store\n"},
        CliCase{"NoKeyFile", {"encrypt-value"}, "x\n", Keys::None, 1, "", "error: No key file found"},
        CliCase{"MissingKeyFile",
                {"decrypt-value"},
                "x\n",
                Keys::MissingOption,
                1,
                "",
                "error: Key file not found: /nonexistent/velto-keys.conf"},
        CliCase{"NoCommand", {}, "", Keys::None, 2, "", "velto-config: no command given\nusage:"},
        CliCase{
            "UnknownCommand", {"encrypt"}, "", Keys::None, 2, "", "velto-config: unknown command encrypt\n"},
        CliCase{"UnknownOption",
                {"encrypt-value", "--value", "secret"},
                "",
                Keys::None,
                2,
                "",
                "velto-config: unknown option --value\nusage: velto-config encrypt-value"},
        CliCase{"SurplusArgument",
                {"decrypt-value", "text"},
                "",
                Keys::Option,
                2,
                "",
                "velto-config: unexpected argument text\n"},
        CliCase{"KeysWithoutFile",
                {"decode-legacy", "--keys"},
                "",
                Keys::None,
                2,
                "",
                "velto-config: option --keys needs a value\n"}),
    test::NameFromLabel());

// Encryption drops one line ending and decryption adds one. For "a\r\n" the input is "a\r\n\n":
// only the last newline goes, and the decrypted output is "a\r\n\n" again. Trimming every line
// ending, or the blanks around " a \t", would lose part of the value.
TEST(ValueCommandsInput, OnlyOneTrailingNewlineIsRemoved) {
    const std::string keys = test::TestKeyFile().string();
    for (const std::string value : {"a\n", "a\r\n", "a\n\n", " a \t"}) {
        const auto encrypted =
            test::RunProcess(VELTO_CONFIG_EXE, {"encrypt-value", "--keys", keys}, value + "\n");
        // Stops here on failure, so that decryption isn't run on the output of a failed
        // encryption.
        ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
        const auto decrypted =
            test::RunProcess(VELTO_CONFIG_EXE, {"decrypt-value", "--keys", keys}, encrypted.out);
        ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
        EXPECT_EQ(decrypted.out, value + "\n");
    }
}

// Help has to work without a key file option and go to stdout with exit code 0, unlike the usage
// text of a wrong command line, which goes to stderr with 2.
TEST(ValueCommandsHelp, ListsEveryValueCommand) {
    const test::ProcessResult r = test::RunProcess(VELTO_CONFIG_EXE, {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    for (const char* command : {"encrypt-value", "decrypt-value", "decode-legacy"}) {
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
    }
}

} // namespace
} // namespace velto
