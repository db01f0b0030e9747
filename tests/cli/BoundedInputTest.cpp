// Input made to hurt, through the built program: `apply` documents too deep, too large or
// ambiguous, and key files that are not what they claim. Each ends quickly in one short message
// that quotes none of the input, and the configuration is left as it was.
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sys/stat.h>

namespace velto {
namespace {

namespace fs = std::filesystem;

// Some tests hand this shared sample to the program directly, without copying it, so nothing here
// may write to it; a test that could change it works on a copy.
fs::path example() {
    return test::SharedTestData() / "config" / "example.xml";
}

// Reserves the full length first, so 100,000 copies of a five-byte piece are built in one
// allocation of 500,000 bytes. Zero times gives an empty text.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The document is a function, not a text, so that the large ones are built when their case runs
// and not when the table is registered.
struct BadDocument {
    const char* label;
    std::function<std::string()> document;
    std::string message;          // after "error: Cannot read \"FILE\": "
    const char* secret = nullptr; // a part of the document no output may hold
};

// GoogleTest finds this by the argument's type; without it a failing case would be shown as a dump
// of the object's bytes.
void PrintTo(const BadDocument& c, std::ostream* os) {
    *os << c.label;
}

class BadApplyDocument : public testing::TestWithParam<BadDocument> {};

TEST_P(BadApplyDocument, RefusedInOneShortLineThatQuotesNothing) {
    const BadDocument& c = GetParam();
    test::TempFolder folder;
    // A copy in the test's own folder, so that an `apply` that wrongly went ahead would have a
    // file to change, which the comparison at the end would show.
    const fs::path file = folder.write("RestServerConfig.xml", test::ReadFile(example()));
    const fs::path document = folder.write("desired.json", c.document());
    // Once as a real edit and once as a dry run: both have to stop at reading the document, with
    // the same message.
    for (const bool check : {false, true}) {
        std::vector<std::string> args{"apply", file.string(), document.string(), "--keys",
                                      test::TestKeyFile().string()};
        if (check) {
            args.push_back("--check");
        }
        // The variable is emptied so that a key file named in the tester's own environment can't
        // change the result.
        const test::ProcessResult r = test::RunProcess(VELTO_CONFIG_EXE, args, {}, {{"VELTO_KEYS_FILE", ""}});
        // Only the start of the error is added to the failure text, since a program that echoed
        // its input would print 100 KB or more.
        EXPECT_EQ(r.exitCode, 1) << r.err.substr(0, 300);
        EXPECT_EQ(r.err, "error: Cannot read \"" + document.string() + "\": " + c.message + "\n")
            << r.err.substr(0, 300);
        EXPECT_EQ(r.out, "");
        if (c.secret != nullptr) {
            // This guards the table as well: an expected message that itself quoted the secret
            // would pass the comparison above and fail here.
            EXPECT_EQ(r.err.find(c.secret), std::string::npos);
        }
    }
    EXPECT_EQ(test::ReadFile(file), test::ReadFile(example()));
}

// "Passw0rd-TopSecret" stands where a document holds a secret.
INSTANTIATE_TEST_SUITE_P(
    Table, BadApplyDocument,
    testing::Values(
        BadDocument{"arrays nested 100000 deep",
                    [] { return repeated("[", 100'000) + repeated("]", 100'000); },
                    "the document is nested deeper than 64 levels (line 1, column 65)"},
        BadDocument{"objects nested 100000 deep, never closed",
                    [] { return "\n" + repeated("{\"a\":", 100'000); },
                    "the document is nested deeper than 64 levels (line 2, column 321)"},
        BadDocument{"a number of 100000 digits",
                    [] { return "{\"connectionSettings\": {\"port\": " + repeated("9", 100'000) + "}}"; },
                    "a number at line 1, column 33 is out of range"},
        BadDocument{"a negative number with a huge exponent",
                    [] { return "{\"dbConnections\": [\n  {\"id\": -1e99999}]}"; },
                    "a number at line 2, column 10 is out of range"},
        BadDocument{"a key twice at the top", [] { return "{\"version\": 3, \"version\": 3}"; },
                    "key \"version\" appears twice in the document (line 1, column 16)"},
        BadDocument{"a key twice in an entry, the secret in the second",
                    [] {
                        return "{\"dbConnections\": [{\"id\": 1}, {\"id\": 2,\n"
                               "  \"password\": \"x\",\n  \"password\": \"Passw0rd-TopSecret\"}]}";
                    },
                    "key \"password\" appears twice in dbConnections item 2 (line 3, column 3)",
                    "Passw0rd-TopSecret"},
        BadDocument{
            "a key of pasted text twice",
            [] {
                // The key itself is the secret here, so the message leaves it out, where the cases
                // above name theirs. The first key starts at column 25 and takes 51 characters
                // with its quotes; a colon, a blank, the 1, a comma and a blank fill columns 76 to
                // 80, so the second key starts at 81.
                return "{\"connectionSettings\": {\"Passw0rd-TopSecret, and more after it, to be long\": 1,"
                       " \"Passw0rd-TopSecret, and more after it, to be long\": 1}}";
            },
            "a key appears twice in connectionSettings (line 1, column 81)", "Passw0rd-TopSecret"},
        BadDocument{
            "a secret without its closing quote",
            [] { return "{\"dbConnections\": [{\"id\": 1,\n  \"password\": \"Passw0rd-TopSecret}]}\n"; },
            "parse error at line 2, column 37: syntax error while parsing value - invalid string: "
            "control character U+000A (LF) must be escaped to \\u000A or \\n",
            "Passw0rd-TopSecret"},
        BadDocument{"a secret without quotes",
                    [] { return "{\"dbConnections\": [{\"id\": 1,\n  \"password\": Passw0rd-TopSecret}]}"; },
                    "parse error at line 2, column 15: syntax error while parsing value - invalid literal",
                    "Passw0rd"},
        BadDocument{
            "raw bytes in a secret",
            [] { return "{\"connectionSettings\": {\"sslKeyPassword\": \"Passw0rd\xff\xfeTopSecret\"}}"; },
            "parse error at line 1, column 52: syntax error while parsing value - invalid string: "
            "ill-formed UTF-8 byte",
            "Passw0rd"},
        BadDocument{"nothing at all", [] { return std::string(); },
                    "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
                    "input; expected '[', '{', or a literal"}),
    test::NameFromLabel());

// The cap is on what a document needs to be refused for, not one level short of it: 64 levels
// are read, and what they hold is refused as the wrong shape, in a message that repeats none of it.
TEST(ApplyDocumentDepth, SixtyFourLevelsAreReadAndLargeValuesNotRepeated) {
    test::TempFolder folder;
    const fs::path file = folder.write("RestServerConfig.xml", test::ReadFile(example()));
    // Sends the document through standard input, which "-" names in place of a file. With --check
    // an accepted document would still write nothing.
    const auto apply = [&](const std::string& document) {
        return test::RunProcess(
            VELTO_CONFIG_EXE,
            {"apply", file.string(), "-", "--check", "--keys", test::TestKeyFile().string()}, document,
            {{"VELTO_KEYS_FILE", ""}});
    };
    // One level less than the 65 that the table above has refused. The parser now gets through,
    // and the error is about the outermost value being an array.
    const test::ProcessResult deep = apply(repeated("[", 64) + repeated("]", 64));
    EXPECT_EQ(deep.exitCode, 1);
    EXPECT_EQ(deep.err,
              "error: The desired document is not a JSON object like the output of `show --show-secrets`\n");

    // 50,000 pieces of 21 bytes, a little over 1 MB. The closing 1 is there because JSON allows no
    // comma before a bracket.
    const std::string items = "[" + repeated("\"Passw0rd-TopSecret\",", 50'000) + "1]";
    const test::ProcessResult large = apply("{\"dbConnections\": [{\"id\": 1, \"name\": " + items + "}]}");
    EXPECT_EQ(large.exitCode, 1);
    EXPECT_EQ(large.err, "error: dbConnections[1].name: expected a string, not an array\n");
}

// `make` creates the file in the folder of the running test and returns its path; the device case
// ignores the folder and names what the system already has.
struct BadKeyFile {
    const char* label;
    std::function<fs::path(const test::TempFolder&)> make;
    // "@by" marks where the way the file was named goes. The messages about size don't have it, as
    // they read the same either way.
    std::string message; // after "error: Key file PATH"
};

void PrintTo(const BadKeyFile& c, std::ostream* os) {
    *os << c.label;
}

class KeyFileOfTheWrongKind : public testing::TestWithParam<BadKeyFile> {};

// None of these is read: a pipe would wait for ever, a device never end, a huge file cost its size.
TEST_P(KeyFileOfTheWrongKind, RefusedWithoutReadingIt) {
    const BadKeyFile& c = GetParam();
    test::TempFolder folder;
    const fs::path keys = c.make(folder);
    // The same file is named first by --keys and then by the variable, because the message has to
    // tell the user which of the two to correct.
    for (const char* how : {"option", "environment"}) {
        std::vector<std::string> args{"show", example().string(), "--show-secrets"};
        // Empty for the run with the option, so that only the option names a key file.
        std::map<std::string, std::string> env{{"VELTO_KEYS_FILE", ""}};
        std::string namedBy = "--keys";
        if (std::string(how) == "option") {
            args.insert(args.end(), {"--keys", keys.string()});
        } else {
            env["VELTO_KEYS_FILE"] = keys.string();
            namedBy = "VELTO_KEYS_FILE";
        }
        const test::ProcessResult r = test::RunProcess(VELTO_CONFIG_EXE, args, {}, env);
        EXPECT_EQ(r.exitCode, 1) << how;
        std::string expected = c.message;
        if (const auto at = expected.find("@by"); at != std::string::npos) {
            expected.replace(at, 3, namedBy);
        }
        EXPECT_EQ(r.err, "error: Key file " + keys.string() + expected + "\n") << how;
        EXPECT_EQ(r.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyFileOfTheWrongKind,
    testing::Values(BadKeyFile{"named pipe",
                               [](const test::TempFolder& f) {
                                   const fs::path pipe = f / "keys.conf";
                                   // EXPECT and not ASSERT: a fatal assertion returns without a
                                   // value, which a function that returns a path can't do.
                                   EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
                                   return pipe;
                               },
                               " (named by @by) is not a regular file"},
                    BadKeyFile{"folder",
                               [](const test::TempFolder& f) {
                                   fs::create_directory(f / "keys.conf");
                                   return f / "keys.conf";
                               },
                               " (named by @by) is a folder"},
                    BadKeyFile{"device", [](const test::TempFolder&) { return fs::path("/dev/zero"); },
                               " (named by @by) is not a regular file"},
                    BadKeyFile{"1 GiB, of which nothing is on disk",
                               [](const test::TempFolder& f) {
                                   const fs::path huge = f.write("keys.conf", "config_key_1 = 1\n");
                                   // Growing the file adds zeros that the file system can keep as
                                   // a hole, so 1 GiB of length costs next to no space or time.
                                   // The cast comes before the shift so that it is done in the
                                   // wide type.
                                   fs::resize_file(huge, std::uintmax_t{1} << 30);
                                   return huge;
                               },
                               ": not a configuration key file (larger than 64 KiB)"},
                    BadKeyFile{"one byte over 64 KiB",
                               [](const test::TempFolder& f) {
                                   const std::string keys = test::ReadFile(test::TestKeyFile());
                                   // Fills up to 65,537 bytes with one long run of "#". A test key
                                   // file of 1,000 bytes would get 64,537 of them. The key file
                                   // has to be smaller than the bound, or the unsigned subtraction
                                   // would wrap.
                                   return f.write("keys.conf",
                                                  keys + std::string(64 * 1024 + 1 - keys.size(), '#'));
                               },
                               ": not a configuration key file (larger than 64 KiB)"}),
    test::NameFromLabel());

// The bound is on the size, not on what fills it: a key file with comments up to 64 KiB still works.
TEST(KeyFileSize, SixtyFourKiBAreRead) {
    test::TempFolder folder;
    const std::string keys = test::ReadFile(test::TestKeyFile());
    // One "#" fewer leaves room for the line break, so that the total is exactly 65,536 bytes.
    const fs::path file =
        folder.write("keys.conf", keys + std::string(64 * 1024 - keys.size() - 1, '#') + "\n");
    // Narrowed to the owner before the run, which must print nothing at all on the error stream.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // Fatal, because with any other size the run below would say nothing about the bound.
    ASSERT_EQ(fs::file_size(file), 64u * 1024);
    const test::ProcessResult r = test::RunProcess(
        VELTO_CONFIG_EXE, {"show", example().string(), "--show-secrets", "--keys", file.string()}, {},
        {{"VELTO_KEYS_FILE", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A password in plain text shows that the keys were really taken from the padded file, not
    // just that the file was let through.
    EXPECT_NE(r.out.find("\"password\": \"S3cret!\""), std::string::npos) << r.out;
}

} // namespace
} // namespace velto
