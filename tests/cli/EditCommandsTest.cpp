// The editing commands through the built program: each case edits a copy of the shared example
// file and the result is loaded with the model and compared with the example's JSON as the edit
// should have changed it. Refused edits leave the file as it was, to the byte and the time.
#include "JsonTreeBuilder.h"
#include "cli/FileCommands.h"
#include "config/model/ConfigurationData.h"
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#ifndef _WIN32
#include <fcntl.h>
#endif
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace velto {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Read anew at each call, so a case can change its document without touching another's.
Json exampleJson() {
    return Json::parse(test::ReadFile(test::SharedTestData() / "config" / "example.json"));
}

// What loading the file with the model gives, as `show --show-secrets` prints it.
Json loadedJson(const fs::path& file) {
    // Reads the file through the model inside the test process and not by running the program
    // again, so an edit is not judged by the output of the program that made it. The keys have to
    // be installed before the load, as the protected values are decrypted under them. dump() and
    // parse() turn the result into the JSON type the tests compare with.
    test::InstallTestKeys();
    TRestServerConfiguration configuration;
    const bool changed = configuration.LoadConfiguration(file.string());
    return Json::parse(cli::ConfigurationToJson(configuration, changed, true).dump());
}

// A copy of the example in a folder of its own, dated an hour back so that a write shows.
class ExampleCopy {
public:
    // FFile comes from a write into FFolder, which is declared first for that reason. Without the
    // step back in time, a write soon after the copy could leave the same time stamp on a file
    // system with coarse times and go unnoticed.
    ExampleCopy() : FFile(FFolder.write("RestServerConfig.xml", test::ReadFile(example()))) {
        fs::last_write_time(FFile, fs::last_write_time(FFile) - std::chrono::hours(1));
        // Read back and not computed, because the file system may round the time it was given; the
        // later comparison is for equality.
        FTime = fs::last_write_time(FFile);
    }
    static fs::path example() { return test::SharedTestData() / "config" / "example.xml"; }
    const fs::path& file() const { return FFile; }
    const fs::path& folder() const { return FFolder.path(); }
    // The file is the example, not written since the copy; nothing else is in the folder.
    void expectUntouched(const std::set<std::string>& others = {}) const {
        // Content and time are both checked: a program that wrote the same bytes again would pass
        // the first check and fail the second.
        EXPECT_EQ(test::ReadFile(FFile), test::ReadFile(example()));
        EXPECT_EQ(fs::last_write_time(FFile), FTime);
        std::set<std::string> names;
        // The listing catches what a refused edit might leave behind, such as a .bak or a
        // half-written file. Files that the test itself placed there have to be named in others.
        for (const auto& entry : fs::directory_iterator(FFolder.path())) {
            // The writers' lock files stay by design: they hold nothing.
            const std::string name = entry.path().filename().string();
            // Skips names that start with a dot and end in ".lock"; another hidden file would
            // still be reported.
            if (!(name.starts_with(".") && name.ends_with(".lock"))) {
                names.insert(entry.path().filename().string());
            }
        }
        std::set<std::string> expected = others;
        expected.insert(FFile.filename().string());
        EXPECT_EQ(names, expected);
    }

private:
    test::TempFolder FFolder;
    fs::path FFile;
    fs::file_time_type FTime;
};

// Runs velto-config with the test keys; "@file" in an argument or the expected output stands for
// the copy, "@folder" for its folder.
test::ProcessResult run(const ExampleCopy& copy, std::vector<std::string> args,
                        const std::string& input = {}) {
    // args is a copy, so the caller can pass the same list to several runs. One "@file" and one
    // "@folder" are replaced per argument; neither mark is the start of the other, so the order of
    // the two steps doesn't matter.
    for (std::string& a : args) {
        if (const auto at = a.find("@file"); at != std::string::npos) {
            a.replace(at, 5, copy.file().string());
        }
        if (const auto at = a.find("@folder"); at != std::string::npos) {
            a.replace(at, 7, copy.folder().string());
        }
    }
    // Appended after the command's own arguments, so every run here has the keys and the tables
    // can leave them out. An argument list with "--" in it would take the option for a value.
    args.insert(args.end(), {"--keys", test::TestKeyFile().string()});
    return test::RunProcess(VELTO_CONFIG_EXE, args, input, {{"VELTO_KEYS_FILE", ""}});
}

// Unlike run(), this replaces every occurrence, because one expected text may name the file in
// several lines, as the findings of a refused edit do.
std::string withFile(std::string text, const ExampleCopy& copy) {
    for (std::size_t at; (at = text.find("@file")) != std::string::npos;) {
        text.replace(at, 5, copy.file().string());
    }
    for (std::size_t at; (at = text.find("@folder")) != std::string::npos;) {
        text.replace(at, 7, copy.folder().string());
    }
    return text;
}

// Cases that name /dev/stdin, which only POSIX systems have.
void skipWhereThereIsNoDevStdin([[maybe_unused]] const std::vector<std::string>& args) {
#ifdef _WIN32
    // GTEST_SKIP returns from this function and not from the test that called it, so callers have
    // to look at IsSkipped() themselves and return.
    if (std::find(args.begin(), args.end(), "/dev/stdin") != args.end()) {
        GTEST_SKIP() << "/dev/stdin is POSIX's";
    }
#endif
}

// One edit that must succeed. The program gets args and input; edit makes the same change by hand
// on the example's JSON, and the two results must agree. files has a default so that rows without
// extra files can leave it out.
struct EditCase {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    std::string out; // exact
    std::function<void(Json&)> edit;
    std::map<std::string, std::string> files = {}; // written into the folder first
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.label;
}

class Edits : public ::testing::TestWithParam<EditCase> {};

// Three things have to agree: the printed list of changes, the whole configuration as loaded
// afterwards, and the backup. As the whole document is compared, a change to a field the edit did
// not name fails too.
TEST_P(Edits, ChangeTheFileAsTheModelReadsIt) {
    const EditCase& c = GetParam();
    skipWhereThereIsNoDevStdin(c.args);
    // The skip above has left just the helper; without this return the case would run on and fail.
    if (IsSkipped()) {
        return;
    }
    ExampleCopy copy;
    // Written before the run, since the arguments refer to these files through "@folder".
    for (const auto& [name, content] : c.files) {
        test::WriteFile(copy.folder() / name, content);
    }
    const test::ProcessResult r = run(copy, c.args, c.input);
    // ASSERT, because after a failed edit the comparisons below would bury the real message under
    // differences.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, withFile(c.out, copy));
    EXPECT_EQ(r.err, "");
    Json expected = exampleJson();
    c.edit(expected);
    EXPECT_EQ(loadedJson(copy.file()), expected);
    // The first save keeps the file as it was.
    EXPECT_EQ(test::ReadFile(copy.file().string() + ".bak"), test::ReadFile(ExampleCopy::example()));
}

// index is the place in the list and not the ID. In the example ID 1 is at 0 and ID 2 at 1, so a
// case that edits dbConnections[2] changes entry(j, 1) here.
Json& entry(Json& j, int index) {
    return j["dbConnections"][index];
}

// Last line of the output for an edit with one change; withFile() puts the path in. Edits with
// more changes spell out their own line, as the count and the plural differ.
const std::string kWrote1 = "Wrote \"@file\" (1 change)\n";

// Changes to protected fields are printed as "changed", other fields with the old and the new
// value. Line ends after a value are dropped, however many: "one line\r\n\n\n" is stored as "one
// line". Spaces are kept: "rep pw \n" gives the password "rep pw ". Fields with a table of names
// take the name or the number, and the output shows numbers: "Грешки" is printed as 1 -> 2.
INSTANTIATE_TEST_SUITE_P(
    Table, Edits,
    ::testing::Values(
        EditCase{"set text",
                 {"set", "@file", "connectionSettings.host", "srv02.example"},
                 "",
                 "connectionSettings.host: \"SRV01\" -> \"srv02.example\"\n" + kWrote1,
                 [](Json& j) { j["connectionSettings"]["host"] = "srv02.example"; }},
        EditCase{"set port",
                 {"set", "@file", "connectionSettings.port", "9443"},
                 "",
                 "connectionSettings.port: 8888 -> 9443\n" + kWrote1,
                 [](Json& j) { j["connectionSettings"]["port"] = 9443; }},
        EditCase{"set flag",
                 {"set", "@file", "connectionSettings.useSSL", "false"},
                 "",
                 "connectionSettings.useSSL: true -> false\n" + kWrote1,
                 [](Json& j) { j["connectionSettings"]["useSSL"] = false; }},
        EditCase{"set level by its Bulgarian name",
                 {"set", "@file", "connectionSettings.eventLogLevel", "Грешки"},
                 "",
                 "connectionSettings.eventLogLevel: 1 -> 2\n" + kWrote1,
                 [](Json& j) { j["connectionSettings"]["eventLogLevel"] = 2; }},
        EditCase{"set auth mode by id",
                 {"set", "@file", "connectionSettings.authMode", "3"},
                 "",
                 "connectionSettings.authMode: 2 -> 3\n" + kWrote1,
                 [](Json& j) { j["connectionSettings"]["authMode"] = 3; }},
        EditCase{"set SSL key password from stdin",
                 {"set", "@file", "connectionSettings.sslKeyPassword"},
                 "Нов-ключ 2025\n",
                 "connectionSettings.sslKeyPassword: changed\n" + kWrote1,
                 [](Json& j) { j["connectionSettings"]["sslKeyPassword"] = "Нов-ключ 2025"; }},
        EditCase{"set password from a file",
                 {"set", "@file", "dbConnections[2].password", "--value-file", "@folder/pw.txt"},
                 "",
                 "dbConnections[2].password: changed\n" + kWrote1,
                 [](Json& j) { entry(j, 1)["password"] = "rotated pw"; },
                 {{"pw.txt", "rotated pw\n"}}},
        EditCase{"set user name from stdin",
                 {"set", "@file", "dbConnections[1].userName"},
                 "svc_rest",
                 "dbConnections[1].userName: changed\n" + kWrote1,
                 [](Json& j) { entry(j, 0)["userName"] = "svc_rest"; }},
        EditCase{"set database ID",
                 {"set", "@file", "dbConnections[1].databaseId", "42"},
                 "",
                 "dbConnections[1].databaseId: 1 -> 42\n" + kWrote1,
                 [](Json& j) { entry(j, 0)["databaseId"] = 42; }},
        EditCase{"set client mode by name",
                 {"set", "@file", "dbConnections[2].clientMode", "Стандартен"},
                 "",
                 "dbConnections[2].clientMode: 1 -> 0\n" + kWrote1,
                 [](Json& j) { entry(j, 1)["clientMode"] = 0; }},
        EditCase{"set password from /dev/stdin",
                 {"set", "@file", "dbConnections[2].password", "--value-file", "/dev/stdin"},
                 "piped pw\n",
                 "dbConnections[2].password: changed\n" + kWrote1,
                 [](Json& j) { entry(j, 1)["password"] = "piped pw"; }},
        EditCase{"set password from stdin with empty lines after it",
                 {"set", "@file", "dbConnections[2].password"},
                 "one line\r\n\n\n",
                 "dbConnections[2].password: changed\n" + kWrote1,
                 [](Json& j) { entry(j, 1)["password"] = "one line"; }},
        EditCase{"rename an entry",
                 {"set", "@file", "dbConnections[2].name", "Архив"},
                 "",
                 "dbConnections[2].name: \"Archive\" -> \"Архив\"\n" + kWrote1,
                 [](Json& j) { entry(j, 1)["name"] = "Архив"; }},
        EditCase{"add an entry with credentials on stdin",
                 {"add-entry", "@file", "--id", "5", "--name", "Reports", "--database-id", "12",
                  "--client-mode", "Портал"},
                 "rep_user\r\nrep pw \n",
                 "dbConnections[5]: added \"Reports\"\n" + kWrote1,
                 [](Json& j) {
                     // The new entry comes last in the file. Its user name has lost the "\r\n" and
                     // its password keeps the space at the end; the name "Портал" is stored as
                     // client mode 1.
                     j["dbConnections"].push_back({{"id", 5},
                                                   {"name", "Reports"},
                                                   {"databaseId", 12},
                                                   {"userName", "rep_user"},
                                                   {"password", "rep pw "},
                                                   {"clientMode", 1}});
                 }},
        EditCase{"add an entry with a credentials file",
                 {"add-entry", "@file", "--id=0", "--name=Нула", "--database-id=3", "--credentials-file",
                  "@folder/cred"},
                 "",
                 "dbConnections[0]: added \"Нула\"\n" + kWrote1,
                 [](Json& j) {
                     // ID 0 is placed ahead of the entries that were there. The client mode was
                     // not given and is 0. Json is named here because insert() with bare braces
                     // would take them as a list of several elements to insert, not as one object.
                     j["dbConnections"].insert(j["dbConnections"].begin(), Json{{"id", 0},
                                                                                {"name", "Нула"},
                                                                                {"databaseId", 3},
                                                                                {"userName", "u0"},
                                                                                {"password", "p0"},
                                                                                {"clientMode", 0}});
                 },
                 {{"cred", "u0\np0"}}},
        EditCase{"remove an entry",
                 {"remove-entry", "@file", "1"},
                 "",
                 "dbConnections[1]: removed \"Main\"\n" + kWrote1,
                 [](Json& j) { j["dbConnections"].erase(0); }},
        EditCase{"apply a desired document",
                 {"apply", "@file", "@folder/desired.json"},
                 "",
                 "connectionSettings.port: 8888 -> 9443\ndbConnections[2].password: changed\n"
                 "dbConnections[1]: removed \"Main\"\ndbConnections[3]: added \"Reports\"\nWrote \"@file\" "
                 "(4 changes)\n",
                 [](Json& j) {
                     // The document names more than it changes: the host and entry 2's client mode
                     // already have those values, and null leaves sslKeyPassword alone. What
                     // remains is the port, one password, one entry removed and one added, the 4
                     // changes in the output. They are listed in the order of the document, so
                     // entry 2 comes before entry 1.
                     j["connectionSettings"]["port"] = 9443;
                     entry(j, 1)["password"] = "new-archive-pw";
                     // After the change to the password, since entry(j, 1) means ID 2 just as long
                     // as ID 1 is still in front of it.
                     j["dbConnections"].erase(0);
                     // ID 3 takes slot 0 of the four: it comes first.
                     j["dbConnections"].insert(j["dbConnections"].begin(), Json{{"id", 3},
                                                                                {"name", "Reports"},
                                                                                {"databaseId", 3},
                                                                                {"userName", "rep"},
                                                                                {"password", "rep-pw"},
                                                                                {"clientMode", 0}});
                 },
                 {{"desired.json",
                   R"({"connectionSettings": {"port": 9443, "host": "SRV01", "sslKeyPassword": null},
                     "dbConnections": [{"id": 2, "password": "new-archive-pw", "clientMode": 1},
                                       {"id": 1, "remove": true},
                                       {"id": 3, "name": "Reports", "databaseId": 3, "userName": "rep",
                                        "password": "rep-pw"}]})"}}}),
    test::NameFromLabel());

// An edit that must be turned down. The files are written into the folder beforehand and are
// expected to be there afterwards, beside the untouched copy.
struct RefusedCase {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string err; // exact, or its start when it ends in "..."
    std::map<std::string, std::string> files = {};
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.label;
}

class RefusedEdits : public ::testing::TestWithParam<RefusedCase> {};

// What an edit that would bring in an error says after listing it.
const std::string kNotWritten =
    "error: The edit would bring in what `check` reports above, which the file did "
    "not have; nothing was written (--force writes anyway)\n";
// The text example.xml stores for dbConnections[1].password, as someone might paste it.
const std::string kStoredPassword = "CgvcB6lTV9A4OvqYtOWtbpm+UB1ejRiyfK/aOB3gEo==";
// Starts with the colon so that a row can put the path of its own field in front; the same message
// is expected from set, add-entry and apply.
const std::string kLooksEncrypted =
    ": the value looks like an encrypted value text (it decrypts under the keys); give the clear value\n";
// Shared by the rows that give a second line through stdin, through /dev/stdin and in a file: the
// rule is the same wherever a single value comes from.
const std::string kMoreThanOneLine =
    "error: The input holds more than one line; give the value alone, on one line\n";

// A refusal has to give its reason on stderr, keep stdout empty and leave the folder as it was.
// The listed changes are not printed either, so a script that reads stdout sees no change that did
// not happen.
TEST_P(RefusedEdits, SayWhyAndLeaveTheFile) {
    const RefusedCase& c = GetParam();
    skipWhereThereIsNoDevStdin(c.args);
    if (IsSkipped()) {
        return;
    }
    ExampleCopy copy;
    std::set<std::string> others;
    for (const auto& [name, content] : c.files) {
        test::WriteFile(copy.folder() / name, content);
        // Remembered so that expectUntouched() counts these files as the test's own.
        others.insert(name);
    }
    const test::ProcessResult r = run(copy, c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string err = withFile(c.err, copy);
    // The three dots are cut off and the rest must be the start of stderr. This serves rows whose
    // message goes on with the usage text, the list of fields or the details of the JSON parser.
    if (err.ends_with("...")) {
        EXPECT_TRUE(r.err.starts_with(err.substr(0, err.size() - 3))) << r.err;
    } else {
        EXPECT_EQ(r.err, err);
    }
    // Checks content, time and the names in the folder, so a backup made before the refusal would
    // be found as well.
    copy.expectUntouched(others);
}

// Exit code 2 is for a command line that can't be used, 1 for input or a result that is refused.
// The value file with 64 * 1024 + 1 = 65537 bytes is one byte over the limit; /dev/zero has no
// end, so the reading has to stop at the limit and can't wait for the end of the file. The broken
// JSON has 23 characters, hence the error at column 24. Findings name file and field first, and a
// warning about an empty user name or password stops the edit just as an error does.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedEdits,
    ::testing::Values(
        RefusedCase{
            "secret as an argument",
            {"set", "@file", "dbConnections[1].password", "hunter2"},
            "",
            2,
            "velto-config: dbConnections[1].password is protected: its value is read from stdin or "
            "--value-file, never from the command line, where other users and the shell's history can "
            "see it\nusage: velto-config set ..."},
        RefusedCase{"port 70000",
                    {"set", "@file", "connectionSettings.port", "70000"},
                    "",
                    1,
                    "error: connectionSettings.port: 70000 is not a port number (0 to 65535)\n"},
        RefusedCase{"level outside the table",
                    {"set", "@file", "connectionSettings.eventLogLevel", "Debug"},
                    "",
                    1,
                    "error: connectionSettings.eventLogLevel: \"Debug\" is not a whole number or a name of 0 "
                    "(Информация), 1 (Предупреждения), 2 (Грешки)\n"},
        RefusedCase{"unknown field",
                    {"set", "@file", "connectionSettings.bogus", "1"},
                    "",
                    2,
                    "velto-config: Unknown field \"connectionSettings.bogus\"; the fields are ..."},
        RefusedCase{
            "the ID of an entry",
            {"set", "@file", "dbConnections[1].id", "9"},
            "",
            1,
            "error: dbConnections[1].id: the ID of an entry can't be changed; remove the entry and add it "
            "again under the new ID\n"},
        RefusedCase{"entry that isn't there",
                    {"set", "@file", "dbConnections[9].databaseId", "1"},
                    "",
                    1,
                    "error: There is no entry with ID 9 (dbConnections[9])\n"},
        RefusedCase{"empty secret",
                    {"set", "@file", "dbConnections[1].password"},
                    "\n",
                    1,
                    "error: No value given: stdin is empty (give --allow-empty to use an empty value)\n"},
        RefusedCase{"duplicate ID",
                    {"add-entry", "@file", "--id", "1", "--name", "Again", "--database-id", "1"},
                    "u\np\n",
                    1,
                    "error: Duplicates not allowed: there is an entry with ID 1 already\n"},
        RefusedCase{"negative ID",
                    {"add-entry", "@file", "--id", "-4", "--name", "Neg", "--database-id", "1"},
                    "u\np\n",
                    1,
                    "error: The ID of an entry is 0 or more, not -4\n"},
        RefusedCase{"one line of credentials",
                    {"add-entry", "@file", "--id", "4", "--name", "X", "--database-id", "1"},
                    "only-user",
                    1,
                    "error: Expected two lines, the user name and then the password\n"},
        RefusedCase{"removing an entry that isn't there",
                    {"remove-entry", "@file", "9"},
                    "",
                    1,
                    "error: There is no entry with ID 9 (dbConnections[9])\n"},
        RefusedCase{
            "desired document with the hidden form",
            {"apply", "@file", "-"},
            R"({"dbConnections": [{"id": 1, "password": "********"}]})",
            1,
            "error: The desired document at dbConnections[1].password holds what `show` prints in place "
            "of the value; give the value (as `show --show-secrets` prints it) or leave the field out\n"},
        RefusedCase{"desired document with an unknown field",
                    {"apply", "@file", "@folder/d.json"},
                    "",
                    1,
                    "error: The desired document at connectionSettings has the unknown field \"Port\"\n",
                    {{"d.json", R"({"connectionSettings": {"Port": 1}})"}}},
        RefusedCase{"desired document that isn't JSON",
                    {"apply", "@file", "-"},
                    "{\"connectionSettings\": ",
                    1,
                    "error: Cannot read stdin: parse error at line 1, column 24: ..."},
        RefusedCase{"desired port out of range",
                    {"apply", "@file", "-"},
                    R"({"connectionSettings": {"port": 70000}})",
                    1,
                    "error: connectionSettings.port: 70000 is not a port number (0 to 65535)\n"},
        RefusedCase{
            "entry without a database ID",
            {"add-entry", "@file", "--id", "4", "--name", "X"},
            "u\np\n",
            2,
            "velto-config: --id, --name and --database-id are needed\nusage: velto-config add-entry ..."},
        RefusedCase{"secret of two lines on stdin",
                    {"set", "@file", "dbConnections[1].password"},
                    "TopSecret\nurl: https://db.example\n",
                    1,
                    kMoreThanOneLine},
        RefusedCase{"secret of two lines through /dev/stdin",
                    {"set", "@file", "dbConnections[1].password", "--value-file", "/dev/stdin"},
                    "TopSecret\n\nlogin: svc\n",
                    1,
                    kMoreThanOneLine},
        RefusedCase{"value file of two lines",
                    {"set", "@file", "connectionSettings.host", "--value-file", "@folder/host.txt"},
                    "",
                    1,
                    kMoreThanOneLine,
                    {{"host.txt", "srv02\r\nsrv03"}}},
        RefusedCase{
            "credentials with a third line",
            {"add-entry", "@file", "--id", "4", "--name", "X", "--database-id", "1"},
            "user\npass\nmore\n",
            1,
            "error: Expected two lines, the user name and then the password, and nothing after them\n"},
        RefusedCase{
            "value file over 64 KiB",
            {"set", "@file", "dbConnections[1].password", "--value-file", "@folder/big.txt"},
            "",
            1,
            "error: Cannot read the file \"@folder/big.txt\": it holds more than 64 KiB; a value is a "
            "line or two, so nothing was read on\n",
            {{"big.txt", std::string(64 * 1024 + 1, 'x')}}},
        RefusedCase{"endless value file",
                    {"set", "@file", "dbConnections[1].password", "--value-file", "/dev/zero"},
                    "",
                    1,
                    "error: Cannot read the file \"/dev/zero\": it holds more than 64 KiB; a value is a line "
                    "or two, so nothing was read on\n"},
        RefusedCase{"a megabyte through /dev/stdin",
                    {"add-entry", "@file", "--id", "4", "--name", "X", "--database-id", "1",
                     "--credentials-file", "/dev/stdin"},
                    std::string(1024 * 1024, 'x'),
                    1,
                    "error: Cannot read the file \"/dev/stdin\": it holds more than 64 KiB; a value is a "
                    "line or two, so nothing was read on\n"},
        RefusedCase{
            "a megabyte on stdin",
            {"set", "@file", "dbConnections[1].password"},
            std::string(1024 * 1024, 'x'),
            1,
            "error: stdin holds more than 64 KiB; a value is a line or two, so nothing was read on\n"},
        RefusedCase{"value file that is a folder",
                    {"set", "@file", "dbConnections[1].password", "--value-file", "@folder"},
                    "",
                    1,
                    "error: Cannot read the file \"@folder\": Is a directory\n"},
        RefusedCase{"encrypted value text as the desired password",
                    {"apply", "@file", "-"},
                    R"({"dbConnections": [{"id": 2, "password": ")" + kStoredPassword + R"("}]})",
                    1,
                    "error: dbConnections[2].password" + kLooksEncrypted},
        RefusedCase{"encrypted value text set from stdin",
                    {"set", "@file", "connectionSettings.sslKeyPassword"},
                    kStoredPassword + "\n",
                    1,
                    "error: connectionSettings.sslKeyPassword" + kLooksEncrypted},
        RefusedCase{"encrypted value text as a new entry's password",
                    {"add-entry", "@file", "--id", "4", "--name", "X", "--database-id", "1"},
                    "svc\n" + kStoredPassword + "\n",
                    1,
                    "error: dbConnections[4].password" + kLooksEncrypted},
        RefusedCase{"a name another entry has",
                    {"set", "@file", "dbConnections[2].name", "Main"},
                    "",
                    1,
                    "@file: dbConnections[2].name: error: the same name as dbConnections[1]\n" + kNotWritten},
        RefusedCase{"a new entry under a name another entry has",
                    {"add-entry", "@file", "--id", "4", "--name", "Archive", "--database-id", "9"},
                    "svc\npw\n",
                    1,
                    "@file: dbConnections[4].name: error: the same name as dbConnections[2]\n" + kNotWritten},
        RefusedCase{"database ID 0",
                    {"set", "@file", "dbConnections[1].databaseId", "0"},
                    "",
                    1,
                    "@file: dbConnections[1].databaseId: error: 0: the entry names no database\n" +
                        kNotWritten},
        RefusedCase{"no port",
                    {"set", "@file", "connectionSettings.port", "0"},
                    "",
                    1,
                    "@file: connectionSettings.port: error: 0: the service has no port to listen on\n" +
                        kNotWritten},
        RefusedCase{
            "desired entry without credentials",
            {"apply", "@file", "-"},
            R"({"dbConnections": [{"id": 3, "name": "Reports", "databaseId": 3}]})",
            1,
            "@file: dbConnections[3].userName: warning: the user name is empty\n"
            "@file: dbConnections[3].password: warning: the password is empty\n"
            "error: The edit would bring in what `check` reports above, which the file did not have; "
            "nothing was written (--allow-empty allows an empty user name or password; --force writes "
            "anyway)\n"},
        RefusedCase{
            "desired empty password",
            {"apply", "@file", "-"},
            R"({"dbConnections": [{"id": 1, "password": ""}]})",
            1,
            "@file: dbConnections[1].password: warning: the password is empty\n"
            "error: The edit would bring in what `check` reports above, which the file did not have; "
            "nothing was written (--allow-empty allows an empty user name or password; --force writes "
            "anyway)\n"},
        RefusedCase{"desired entry without a database ID",
                    {"apply", "@file", "-"},
                    R"({"dbConnections": [{"id": 3, "name": "Reports", "userName": "u", "password": "p"}]})",
                    1,
                    "@file: dbConnections[3].databaseId: error: 0: the entry names no database\n" +
                        kNotWritten},
        RefusedCase{"desired document that removes every entry",
                    {"apply", "@file", "-"},
                    R"({"dbConnections": [{"id": 1, "remove": true}, {"id": 2, "remove": true}]})",
                    1,
                    "@file: dbConnections: error: there is no database connection entry\n" + kNotWritten},
        RefusedCase{"log file that is a folder",
                    {"set", "@file", "connectionSettings.sysLogFile", "@folder"},
                    "",
                    1,
                    "@file: connectionSettings.sysLogFile: error: \"@folder\" is a folder; the service needs "
                    "the name of a file to write\n" +
                        kNotWritten}),
    test::NameFromLabel());

// The same set with the same value is no change, so nothing is written: the output says so.
TEST(EditCommands, NoChangeSaysSoAndWritesNothing) {
    // SRV01 is the host the example already has. The run still succeeds with 0, and
    // expectUntouched() shows that neither the time stamp changed nor a backup appeared.
    ExampleCopy copy;
    const test::ProcessResult r = run(copy, {"set", "@file", "connectionSettings.host", "SRV01"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, withFile("Nothing to change in \"@file\"; nothing written\n", copy));
    copy.expectUntouched();
}

// What a configuration-management run does: check, apply, apply again, check again.
TEST(ApplyCommand, IsIdempotentAndCheckTellsWhetherItWouldChange) {
    ExampleCopy copy;
    // Both values differ from the example's, so the first run has two changes to report and the
    // later ones none.
    test::WriteFile(
        copy.folder() / "desired.json",
        R"({"connectionSettings": {"port": 9443}, "dbConnections": [{"id": 2, "password": "pw2"}]})");
    const std::vector<std::string> apply = {"apply", "@file", "@folder/desired.json"};
    // The same arguments plus --check, so the check and the apply can't drift apart in this test.
    std::vector<std::string> check = apply;
    check.push_back("--check");

    const test::ProcessResult wouldChange = run(copy, check);
    // Exit code 3 stands for "would change", apart from 0 for a file that already matches and 1
    // for a failure, so a caller needn't read the output.
    EXPECT_EQ(wouldChange.exitCode, 3) << wouldChange.err;
    EXPECT_EQ(wouldChange.out,
              withFile("connectionSettings.port: 8888 -> 9443\ndbConnections[2].password: changed\n"
                       "\"@file\" would change (2 changes); nothing written\n",
                       copy));
    // Has to come before the first real apply; from then on the copy is no longer the example and
    // the folder holds a backup, so the test compares with its own record.
    copy.expectUntouched({"desired.json"});

    const test::ProcessResult first = run(copy, apply);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    const std::string applied = test::ReadFile(copy.file());
    // The file was written just now, so its time is set back an hour again; otherwise a second
    // write could fall on the same time stamp and pass unnoticed.
    const auto appliedTime = fs::last_write_time(copy.file()) - std::chrono::hours(1);
    fs::last_write_time(copy.file(), appliedTime);

    const test::ProcessResult second = run(copy, apply);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, withFile("Nothing to change in \"@file\"; nothing written\n", copy));
    // Encrypting the password again could give other bytes for the same value, so the content is
    // compared as well as the message.
    EXPECT_EQ(test::ReadFile(copy.file()), applied);
    EXPECT_EQ(fs::last_write_time(copy.file()), appliedTime);

    const test::ProcessResult matches = run(copy, check);
    EXPECT_EQ(matches.exitCode, 0) << matches.err;
    EXPECT_EQ(matches.out, withFile("\"@file\" matches \"@folder/desired.json\"\n", copy));
    // The check that finds a match must not touch the file either.
    EXPECT_EQ(fs::last_write_time(copy.file()), appliedTime);
}

// Only what an edit brings in stops it: a file that `check` rejects already can still have its
// password rotated, while a second error of the same kind elsewhere is refused; --force writes.
TEST(EditCommands, RefuseOnlyTheErrorsTheyBringIn) {
    ExampleCopy copy;
    // Prepares a file that check rejects: entry 2 with database ID 0, which the program writes
    // only because of --force. The finding is still listed, followed by a note in place of the
    // refusal.
    const test::ProcessResult broken =
        run(copy, {"set", "@file", "dbConnections[2].databaseId", "0", "--force"});
    EXPECT_EQ(broken.exitCode, 0) << broken.err;
    EXPECT_EQ(broken.err,
              withFile("@file: dbConnections[2].databaseId: error: 0: the entry names no database\n"
                       "note: --force given: writing despite what `check` reports above, which "
                       "the file did not have\n",
                       copy));
    EXPECT_EQ(broken.out, withFile("dbConnections[2].databaseId: 7 -> 0\n" + kWrote1, copy));
    EXPECT_EQ(loadedJson(copy.file())["dbConnections"][1]["databaseId"], 0);

    // The error in entry 2 was there before this edit, so it neither stops the edit nor is listed:
    // stderr stays empty without --force.
    const test::ProcessResult rotated = run(copy, {"set", "@file", "dbConnections[2].password"}, "rotated\n");
    EXPECT_EQ(rotated.exitCode, 0) << rotated.err;
    EXPECT_EQ(rotated.err, "");
    EXPECT_EQ(loadedJson(copy.file())["dbConnections"][1]["password"], "rotated");

    // The copy differs from the example by now, so the refusal below is checked against this text
    // and not with expectUntouched().
    const std::string before = test::ReadFile(copy.file());
    // The same kind of error as the one the file already has, but in entry 1. It counts as new
    // because the place is part of what is compared, and just the new finding is listed.
    const test::ProcessResult another = run(copy, {"set", "@file", "dbConnections[1].databaseId", "0"});
    EXPECT_EQ(another.exitCode, 1);
    EXPECT_EQ(another.err,
              withFile("@file: dbConnections[1].databaseId: error: 0: the entry names no database\n", copy) +
                  kNotWritten);
    EXPECT_EQ(test::ReadFile(copy.file()), before);
}

// The last entry goes only with --force: a file without entries serves nothing.
TEST(EditCommands, RemovingTheLastEntryNeedsForce) {
    ExampleCopy copy;
    // Leaves entry 2, "Archive", as the last one. ASSERT, since with both entries still there the
    // next removal would be allowed.
    ASSERT_EQ(run(copy, {"remove-entry", "@file", "1"}).exitCode, 0);
    const std::string oneEntry = test::ReadFile(copy.file());
    const test::ProcessResult refused = run(copy, {"remove-entry", "@file", "2"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              withFile("@file: dbConnections: error: there is no database connection entry\n", copy) +
                  kNotWritten);
    EXPECT_EQ(test::ReadFile(copy.file()), oneEntry);

    // The same command with --force goes through and is reported as an ordinary change.
    const test::ProcessResult forced = run(copy, {"remove-entry", "@file", "2", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.out, withFile("dbConnections[2]: removed \"Archive\"\n" + kWrote1, copy));
    // Just the end is compared here; the finding about the missing entries comes before the note.
    EXPECT_TRUE(forced.err.ends_with("note: --force given: writing despite what `check` reports above, which "
                                     "the file did not have\n"))
        << forced.err;
    // An empty array and not a missing member: the file still loads, with no entries in it.
    EXPECT_EQ(loadedJson(copy.file())["dbConnections"], Json::array());
}

// apply --check answers what apply would do: a document apply would refuse fails the check (exit
// 1, the findings listed) after naming its changes; with --force it is a change like any (exit 3).
// --allow-empty lets a desired empty password through.
TEST(ApplyCommand, CheckFailsWhereApplyWouldRefuse) {
    ExampleCopy copy;
    // Two findings in one document: the name "Main" belongs to entry 1 already, an error, and the
    // password is empty, a warning. The steps below lift them one at a time.
    test::WriteFile(copy.folder() / "desired.json",
                    R"({"dbConnections": [{"id": 2, "name": "Main", "password": ""}]})");
    const std::vector<std::string> check = {"apply", "@file", "@folder/desired.json", "--check"};
    const test::ProcessResult refused = run(copy, check);
    EXPECT_EQ(refused.exitCode, 1);
    // With --check the changes are printed to stdout even when the result is refused, unlike a
    // refused edit, which keeps stdout empty.
    EXPECT_EQ(refused.out,
              "dbConnections[2].name: \"Archive\" -> \"Main\"\ndbConnections[2].password: changed\n");
    EXPECT_EQ(refused.err,
              withFile("@file: dbConnections[2].name: error: the same name as dbConnections[1]\n"
                       "@file: dbConnections[2].password: warning: the password is empty\n",
                       copy) +
                  "error: The edit would bring in what `check` reports above, which the file did "
                  "not have; nothing was written (--allow-empty allows an empty user name or "
                  "password; --force writes anyway)\n");

    // --allow-empty takes away the warning about the password and nothing else, so the duplicate
    // name alone still refuses the document. The closing message no longer offers --allow-empty,
    // as no finding is left that it could lift.
    std::vector<std::string> allowed = check;
    allowed.push_back("--allow-empty");
    const test::ProcessResult stillRefused = run(copy, allowed);
    EXPECT_EQ(stillRefused.exitCode, 1);
    EXPECT_EQ(stillRefused.err,
              withFile("@file: dbConnections[2].name: error: the same name as dbConnections[1]\n", copy) +
                  kNotWritten);

    // Added to the list that already has --allow-empty, so the finding about the name is the one
    // left to override.
    allowed.push_back("--force");
    const test::ProcessResult forced = run(copy, allowed);
    // With --force apply would go ahead, so the check answers as for any document that changes
    // something: 3, with the note saying "would write" because nothing is written here.
    EXPECT_EQ(forced.exitCode, 3) << forced.err;
    EXPECT_TRUE(forced.out.ends_with("would change (2 changes); nothing written\n")) << forced.out;
    EXPECT_EQ(forced.err,
              withFile("@file: dbConnections[2].name: error: the same name as dbConnections[1]\n", copy) +
                  "note: --force given: apply would write despite what `check` reports above, which the "
                  "file did not have\n");
    // After three checks, one of them with --force, the file still has its old content and time.
    copy.expectUntouched({"desired.json"});
}

// A named pipe is read as its writer writes, as a secret manager's output would be.
TEST(EditCommands, ValueFileFromANamedPipe) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no named pipes in the file system";
#else
    ExampleCopy copy;
    const fs::path fifo = copy.folder() / "secret.pipe";
    // The pipe must exist before either end opens it, so it is made ahead of the thread and the
    // program. Mode 0600 leaves it to the current user.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing waits until a reader opens it, and run() waits until the program
    // has ended. In one thread the first would block before the second could start.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) {
            const std::string secret = "from a pipe\n";
            // Twelve bytes are well within what a pipe takes in one piece, so a single write() has
            // to accept them all.
            EXPECT_EQ(::write(fd, secret.data(), secret.size()), static_cast<ssize_t>(secret.size()));
            ::close(fd);
        }
    });
    const test::ProcessResult r =
        run(copy, {"set", "@file", "dbConnections[1].password", "--value-file", fifo.string()});
    // Should the program not have opened the pipe, the writer is let go.
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The open above does not wait, thanks to O_NONBLOCK, and it gives a writer that is still
    // waiting the reader it needs. The descriptor is closed after the join and not before: a write
    // to a pipe with no reader left raises SIGPIPE, which would end the test program.
    writer.join();
    if (release >= 0) {
        ::close(release);
    }
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The line end that the writer sent is not part of the password, as with a value from stdin or
    // from a plain file.
    EXPECT_EQ(loadedJson(copy.file())["dbConnections"][0]["password"], "from a pipe");
#endif
}

TEST(EditCommands, OutputGoesToAnotherFileOrToStdout) {
    ExampleCopy copy;
    // With --output the result goes to the named file and the file that was read stays as it is,
    // which the last line of this test checks. The closing message names the file that was
    // written, not the source.
    const test::ProcessResult toFile =
        run(copy, {"set", "@file", "connectionSettings.port", "9000", "--output", "@folder/out.xml"});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(
        toFile.out,
        withFile("connectionSettings.port: 8888 -> 9000\nWrote \"@folder/out.xml\" (1 change)\n", copy));
    EXPECT_EQ(loadedJson(copy.folder() / "out.xml")["connectionSettings"]["port"], 9000);

    // When stdout carries the file, the list of changes and the closing line move to stderr, so
    // the output can be piped on. The old port is 8888 again, since the first run did not change
    // the source.
    const test::ProcessResult toStdout =
        run(copy, {"set", "@file", "connectionSettings.port", "9001", "--output", "-"});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_EQ(toStdout.err, "connectionSettings.port: 8888 -> 9001\nWrote stdout (1 change)\n");
    // Saved to a file because the model loads from a path; loading it shows that stdout held a
    // complete configuration and nothing else that would break the reading.
    test::WriteFile(copy.folder() / "piped.xml", toStdout.out);
    EXPECT_EQ(loadedJson(copy.folder() / "piped.xml")["connectionSettings"]["port"], 9001);
    // The two results are the only additions allowed in the folder, so neither run may leave a
    // .bak beside the source or the new file.
    copy.expectUntouched({"out.xml", "piped.xml"});
}

} // namespace
} // namespace velto
