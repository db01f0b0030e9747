// --json of the commands that change a file, through the built program: the result object of each
// edit (changed, unchanged, refused), what happened to the file beside it, and every document the
// program prints or reads checked against the JSON Schema it prints for it.
#include "cli/SchemaCommands.h"
#include "config/model/ConfigFields.h"
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velto {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Points at the shared sample itself, not at a copy. A test that edits goes through SampleCopy,
// which reads the sample and writes the text into a folder of its own; only tests that read may
// use this path directly.
fs::path sample(const std::string& name) {
    return test::SharedTestData() / "config" / name;
}

// The schema as the source tree holds it, so these tests need that tree at run time and not only
// the built program. "show" gives src/cli/schemas/show.schema.json under VELTO_SOURCE_DIR.
fs::path schemaFile(const std::string& name) {
    return fs::path(VELTO_SOURCE_DIR) / "src" / "cli" / "schemas" / (name + ".schema.json");
}

// What the schema's validator says of the documents: one line an error, naming the document by
// its place in the list; empty when every one is valid. Python's jsonschema, which knows draft
// 2020-12; the schema itself is checked first.
test::ProcessResult schemaErrors(const std::string& schema, const std::vector<std::string>& documents) {
#ifdef VELTO_PYTHON3
    // Documents are numbered from 0 in the order of the list. An invalid document only prints
    // lines and leaves the exit code 0; a broken schema or text that is not JSON raises, which
    // ends Python with a non-zero code. Callers therefore have to look at the exit code before
    // they read anything into the output.
    static const char* const kValidate = R"(
import json, sys
from jsonschema import Draft202012Validator
with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
Draft202012Validator.check_schema(schema)
validator = Draft202012Validator(schema)
for number, text in enumerate(json.loads(sys.stdin.buffer.read().decode("utf-8"))):
    for error in sorted(validator.iter_errors(json.loads(text)), key=str):
        print("document %d: /%s: %s" % (number, "/".join(str(p) for p in error.absolute_path), error.message))
)";
    // With -c, Python puts "-c" in sys.argv[0], so the schema's path is sys.argv[1]. The documents
    // go through stdin as one JSON array of strings, each string holding a whole document; the
    // script parses twice, once for the array and once for each text.
    return test::RunProcess(VELTO_PYTHON3, {"-c", kValidate, schemaFile(schema).string()},
                            Json(documents).dump());
#else
    (void)schema;
    (void)documents;
    // No validation took place, so this result says nothing about the documents. Callers must not
    // get here in such a build: they either compile the call out or skip the test first.
    return {};
#endif
}

#ifdef VELTO_PYTHON3
// Used at the start of a test body, before the validator is needed. With an interpreter there is
// nothing to skip and the line is empty.
#define SKIP_WITHOUT_VALIDATOR()
#else
// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper alone and the test would run on.
#define SKIP_WITHOUT_VALIDATOR()                                                                             \
    GTEST_SKIP() << "the schema validator is Python's, which the Windows runs lack"
#endif

// The ASSERT leaves only this function when the validator could not run. The failure is recorded,
// but the calling test goes on with its next line.
void expectValid(const std::string& schema, const std::vector<std::string>& documents) {
    const test::ProcessResult r = schemaErrors(schema, documents);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The output is compared with the empty string instead of being tested for emptiness, so that
    // a failure shows the validator's lines.
    EXPECT_EQ(r.out, "") << "against the " << schema << " schema";
}

// A copy of a sample in a folder of its own, with the other keys beside it.
class SampleCopy {
public:
    // The initialisers write into FFolder, so it has to be constructed before both paths; the
    // order of the member declarations decides that, not the order written here.
    explicit SampleCopy(const std::string& name)
        : FFile(FFolder.write("config.xml", test::ReadFile(sample(name)))),
          FOtherKeys(FFolder.write("other-keys.conf", test::OtherTestKeysText())) {
        test::KeepPrivate(FFile);
        test::KeepPrivate(FOtherKeys);
        // Read back from the disk once both files are in place and before a case's prepare step or
        // the program can touch the copy. Every later "untouched" or "backup" comparison is
        // against these bytes.
        FOriginal = test::ReadFile(FFile);
    }
    const fs::path& file() const { return FFile; }
    const fs::path& folder() const { return FFolder.path(); }
    const std::string& original() const { return FOriginal; }

    // "@file", "@folder" and "@other-keys" in the text stand for those paths.
    std::string expand(std::string text) const {
        // Marks are replaced wherever they stand in the text, not only when they are the whole of
        // it: "@file.bak" becomes the copy's path with ".bak" after it, and "@folder/out.xml" a
        // path inside the folder.
        for (const auto& [mark, path] : {std::pair<std::string, fs::path>("@file", FFile),
                                         {"@folder", FFolder.path()},
                                         {"@other-keys", FOtherKeys}}) {
            // Runs until the mark is no longer found, so one text may hold the same mark several
            // times.
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
                text.replace(at, mark.size(), path.string());
            }
        }
        return text;
    }
    // Lets an expected result be written with the same marks as the arguments. It works on its own
    // copy, so the table's value stays as it was for the caller.
    Json expand(Json json) const {
        if (json.is_string()) {
            // The string overload does the replacing; its result turns back into a JSON string.
            return expand(json.get<std::string>());
        }
        if (json.is_structured()) {
            // Iterating an object gives its values, so member names are never expanded. Numbers,
            // booleans and null fall through both conditions and come back as they are.
            for (auto& value : json) {
                value = expand(value);
            }
        }
        return json;
    }

private:
    // Must stay the first member: FFile and FOtherKeys are initialised by writing into it, and
    // being destroyed last it outlives them.
    test::TempFolder FFolder;
    fs::path FFile;
    fs::path FOtherKeys;
    std::string FOriginal;
};

// Runs the built program on the copy. The marks are expanded here and not in the table, because
// the folder's path exists only once the copy has been made.
test::ProcessResult run(const SampleCopy& copy, const std::vector<std::string>& args,
                        const std::string& input) {
    std::vector<std::string> expanded;
    for (const std::string& a : args) {
        expanded.push_back(copy.expand(a));
    }
    // Every command gets the test keys this way, the ones expected to fail included, so a row
    // lists only the arguments it is about. VELTO_KEYS_FILE is overridden for the process, so a
    // value set in the developer's shell does not reach it.
    expanded.insert(expanded.end(), {"--keys", test::TestKeyFile().string()});
    return test::RunProcess(VELTO_CONFIG_EXE, expanded, input, {{"VELTO_KEYS_FILE", ""}});
}

// What happens to the file edited.
enum class FileAfter { Untouched, Replaced };

// An aggregate filled by position: the order of the members is part of every row of the table.
// Rows leave off the trailing members they don't need, and a row that needs a late one has to
// spell out those before it, as the read-only case does to reach prepare. A new member belongs at
// the end, with a default.
struct ResultCase {
    // Becomes the test's name through NameFromLabel, so two rows may not share a label.
    const char* label;
    std::vector<std::string> args;
    // In the table 0 stands for done or nothing to do, 1 for a refused edit, 2 for a wrong command
    // line, and 3 for --check finding that there is something to write.
    int exitCode;
    Json expected; // the whole object; a finding's or an error's message is checked apart
    FileAfter file = FileAfter::Untouched;
    // What the program reads on stdin: the secret for set, user name and password for add-entry,
    // the document for apply when its argument is "-".
    std::string input = {};
    std::string secret = {}; // a clear value that must appear nowhere in the output
    const char* sample = "example.xml";
    std::map<std::string, std::string> files = {}; // written into the folder first
    // Called with the copy's path after the original text was read and the extra files were
    // written, just before the program runs.
    std::function<void(const fs::path&)> prepare = {};
};

// GoogleTest finds this overload by the argument's type and prints the label where it would
// otherwise dump the bytes of the struct.
void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.label;
}

// Takes out the messages, each checked to be there and, for an error, to be the one stderr
// gives too: the rest of the object is compared whole.
void setMessagesApart(Json& result, const std::string& err) {
    // A lambda of its own because findings occur in two places, beside a result and inside an
    // error. A failed ASSERT leaves only the lambda; the messages still in place then make the
    // later comparison fail as well.
    auto findingsApart = [](Json& findings) {
        for (Json& finding : findings) {
            ASSERT_TRUE(finding.contains("message") && finding["message"].is_string()) << finding;
            EXPECT_FALSE(finding["message"].get<std::string>().empty());
            finding.erase("message");
        }
    };
    // The two shapes exclude each other here: a refused edit gives an object with "error", whose
    // findings, if there are some, lie inside it; otherwise the findings are a member of the
    // result itself.
    if (result.contains("error")) {
        Json& error = result["error"];
        ASSERT_TRUE(error.contains("message") && error["message"].is_string()) << result;
        // A copy, since the member is erased below.
        const std::string message = error["message"];
        EXPECT_FALSE(message.empty());
        // Only the first line has to appear on stderr. For "a\nb" that is "a"; without a line
        // break find gives npos and substr returns the whole message.
        EXPECT_NE(err.find(message.substr(0, message.find('\n'))), std::string::npos) << err;
        error.erase("message");
        if (error.contains("findings")) {
            findingsApart(error["findings"]);
        }
    } else if (result.contains("findings")) {
        findingsApart(result["findings"]);
    }
}

class JsonResults : public ::testing::TestWithParam<ResultCase> {};

// The order matters: the folder is completed and prepared, the program runs once, its text is
// validated as printed, and only then are the messages taken out for the comparison. The file and
// its backup are looked at last, with the original that SampleCopy kept.
TEST_P(JsonResults, SayWhatTheEditDidAndMatchTheirSchema) {
    const ResultCase& c = GetParam();
    SampleCopy copy(c.sample);
    for (const auto& [name, content] : c.files) {
        test::WriteFile(copy.folder() / name, content);
    }
    if (c.prepare) {
        c.prepare(copy.file());
    }
    const test::ProcessResult r = run(copy, c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // The parser throws on empty output and on anything after the first document, and GoogleTest
    // reports the exception as a failure. A stray line on stdout is thus enough to fail the case.
    Json result = Json::parse(r.out); // exactly one document
#ifdef VELTO_PYTHON3
    // Validates the printed text and not the parsed object, which loses its messages in the next
    // step. Compiled out instead of skipped, so that the rest of the test still runs where there
    // is no validator.
    expectValid("result", {r.out});
#endif
    setMessagesApart(result, r.err);
    // Compared as a whole, so a member too many fails just like a missing one.
    EXPECT_EQ(result, copy.expand(c.expected)) << r.err;

    if (c.file == FileAfter::Untouched) {
        // Also holds for a successful set with --output: the edit went to the other file and this
        // one keeps its bytes.
        EXPECT_EQ(test::ReadFile(copy.file()), copy.original());
    } else {
        // Says only that the bytes differ; which values changed is known from the result compared
        // above.
        EXPECT_NE(test::ReadFile(copy.file()), copy.original());
    }
    // The backup named is the file as it was; none is made that the result does not name.
    if (result.contains("backup") && result["backup"].is_string()) {
        EXPECT_EQ(test::ReadFile(result["backup"].get<std::string>()), copy.original());
    } else {
        // Reached when "backup" is null and when there is no such member, as in an error object:
        // refused and unchanged edits, --check, --backups 0 and --output.
        EXPECT_FALSE(fs::exists(copy.file().string() + ".bak"));
    }
    // Rows without a secret have to be left out, because find returns 0 for an empty string and
    // the checks below would fail.
    if (!c.secret.empty()) {
        EXPECT_EQ(r.out.find(c.secret), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(c.secret), std::string::npos) << r.err;
    }
}

// The result of an edit made in place. "file" is fixed to the copy, which is why the row with
// --output writes its object out by hand. Without a backup argument the member is still there, as
// null.
Json resultOf(bool changed, bool written, Json changes, Json backup = nullptr,
              Json findings = Json::array()) {
    return {{"file", "@file"},    {"changed", changed},   {"written", written},
            {"changes", changes}, {"findings", findings}, {"backup", backup}};
}

// null means that the error has no "findings" member at all, while an empty array would add one.
// errorOf("usage") gives {"error": {"code": "usage"}}.
Json errorOf(const std::string& code, Json findings = nullptr) {
    Json error{{"code", code}};
    if (!findings.is_null()) {
        error["findings"] = findings;
    }
    return {{"error", error}};
}

// For values that may be shown. Old and new keep their JSON type, so the port is the number 8888
// and not "8888"; the rows for secrets write their change by hand, without either value.
Json changed(const std::string& where, Json old, Json now) {
    return {{"where", where}, {"change", "changed"}, {"old", old}, {"new", now}};
}

// An empty array, spelled out because a default Json is null and the two don't compare equal.
const Json kNoChanges = Json::array();
// 8888 is the port example.xml has, so rows that set 9443 expect this change and rows that set
// 8888 expect none.
const Json kPortChange = Json::array({changed("connectionSettings.port", 8888, 9443)});
// Has no message, since setMessagesApart removes it from the actual findings. Used both for the
// refusal, inside the error, and for the forced edit, beside the result.
const Json kHostNotSet =
    Json::array({{{"where", "connectionSettings.host"}, {"severity", "error"}, {"code", "host-not-set"}}});
// Sent as input by the rows that set a secret and then searched for in both output streams. The
// apply row repeats the text inside its raw string, so the two have to be changed together, or
// that row would search for a value it never sent.
const char* const kRotated = "Rotated-Secret-77";

// Replaces the permissions instead of adding to them, which takes write access from everyone. Read
// access stays, as the test reads the file again afterwards.
void makeReadOnly(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Each edit is shown in its outcomes. Setting port 9443 exits with 0, changed and written, with
// "@file.bak" as backup; setting 8888 again exits with 0, neither changed nor written, and leaves
// no backup. A change under --check exits with 3, changed but not written. Rows without a
// FileAfter expect the file untouched, so a row that writes in place must say Replaced.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonResults,
    ::testing::Values(
        // set
        ResultCase{"set changes a value",
                   {"set", "@file", "connectionSettings.port", "9443", "--json"},
                   0,
                   resultOf(true, true, kPortChange, "@file.bak"),
                   FileAfter::Replaced},
        ResultCase{"set with --json before the command",
                   {"--json", "set", "@file", "connectionSettings.port", "9443"},
                   0,
                   resultOf(true, true, kPortChange, "@file.bak"),
                   FileAfter::Replaced},
        ResultCase{"set of the value the file has",
                   {"set", "@file", "connectionSettings.port", "8888", "--json"},
                   0,
                   resultOf(false, false, kNoChanges)},
        ResultCase{"set of a secret says only that it changed",
                   {"set", "@file", "dbConnections[1].password", "--json"},
                   0,
                   resultOf(true, true,
                            Json::array({{{"where", "dbConnections[1].password"}, {"change", "changed"}}}),
                            "@file.bak"),
                   FileAfter::Replaced,
                   std::string(kRotated) + "\n",
                   kRotated},
        ResultCase{"set without backups",
                   {"set", "@file", "connectionSettings.port", "9443", "--backups", "0", "--json"},
                   0,
                   resultOf(true, true, kPortChange),
                   FileAfter::Replaced},
        ResultCase{
            "set into another file",
            {"set", "@file", "connectionSettings.port", "9443", "--output", "@folder/out.xml", "--json"},
            0,
            {{"file", "@folder/out.xml"},
             {"changed", true},
             {"written", true},
             {"changes", kPortChange},
             {"findings", Json::array()},
             {"backup", nullptr}}},
        ResultCase{"set refused for what check would report",
                   {"set", "@file", "connectionSettings.host", " ", "--json"},
                   1,
                   errorOf("new-problems", kHostNotSet)},
        ResultCase{"set forced past what check reports",
                   {"set", "@file", "connectionSettings.host", " ", "--force", "--json"},
                   0,
                   resultOf(true, true, Json::array({changed("connectionSettings.host", "SRV01", " ")}),
                            "@file.bak", kHostNotSet),
                   FileAfter::Replaced},
        ResultCase{"set of a value the field can't hold",
                   {"set", "@file", "connectionSettings.port", "many", "--json"},
                   1,
                   errorOf("invalid-value")},
        ResultCase{"set of an entry that is not there",
                   {"set", "@file", "dbConnections[42].password", "--json"},
                   1,
                   errorOf("invalid-argument"),
                   FileAfter::Untouched,
                   std::string(kRotated) + "\n",
                   kRotated},
        ResultCase{"set of a read-only file",
                   {"set", "@file", "connectionSettings.port", "9443", "--json"},
                   1,
                   errorOf("read-only"),
                   FileAfter::Untouched,
                   "",
                   "",
                   "example.xml",
                   {},
                   makeReadOnly},
        ResultCase{"set of a file that is not there",
                   {"set", "@folder/missing.xml", "connectionSettings.port", "9443", "--json"},
                   1,
                   errorOf("invalid-argument")},
        ResultCase{"set with the file on stdout as well", // exit code of a wrong command line
                   {"set", "@file", "connectionSettings.port", "9443", "--json", "--output", "-"},
                   2,
                   errorOf("usage")},
        ResultCase{"set with an unknown option",
                   {"set", "@file", "connectionSettings.port", "9443", "--json", "--colour"},
                   2,
                   errorOf("usage")},
        // add-entry and remove-entry
        ResultCase{
            "add-entry",
            {"add-entry", "@file", "--id", "5", "--name", "Reports", "--database-id", "9", "--json"},
            0,
            resultOf(true, true,
                     Json::array({{{"where", "dbConnections[5]"}, {"change", "added"}, {"name", "Reports"}}}),
                     "@file.bak"),
            FileAfter::Replaced,
            std::string("reporter\n") + kRotated + "\n",
            kRotated},
        ResultCase{"add-entry with an ID that is taken",
                   {"add-entry", "@file", "--id", "1", "--name", "Again", "--database-id", "9", "--json"},
                   1,
                   errorOf("duplicate-id"),
                   FileAfter::Untouched,
                   std::string("reporter\n") + kRotated + "\n",
                   kRotated},
        ResultCase{
            "remove-entry",
            {"remove-entry", "@file", "2", "--json"},
            0,
            resultOf(
                true, true,
                Json::array({{{"where", "dbConnections[2]"}, {"change", "removed"}, {"name", "Archive"}}}),
                "@file.bak"),
            FileAfter::Replaced},
        ResultCase{"remove-entry of an entry that is not there",
                   {"remove-entry", "@file", "42", "--json"},
                   1,
                   errorOf("invalid-argument")},
        // apply
        ResultCase{"apply",
                   {"apply", "@file", "@folder/desired.json", "--json"},
                   0,
                   resultOf(true, true,
                            Json::array({changed("connectionSettings.port", 8888, 9443),
                                         {{"where", "dbConnections[1].password"}, {"change", "changed"}}}),
                            "@file.bak"),
                   FileAfter::Replaced,
                   "",
                   kRotated,
                   "example.xml",
                   {{"desired.json", R"({"connectionSettings": {"port": 9443},
                                         "dbConnections": [{"id": 1, "password": "Rotated-Secret-77"}]})"}}},
        ResultCase{
            "apply of what the file has",
            {"apply", "@file", "-", "--json"},
            0,
            resultOf(false, false, kNoChanges),
            FileAfter::Untouched,
            R"({"connectionSettings": {"port": 8888}, "dbConnections": [{"id": 1, "password": "S3cret!"}]})",
            "S3cret!"},
        ResultCase{"apply --check of a change writes nothing",
                   {"apply", "@file", "-", "--check", "--json"},
                   3,
                   resultOf(true, false, kPortChange),
                   FileAfter::Untouched,
                   R"({"connectionSettings": {"port": 9443}})"},
        ResultCase{"apply --check of what the file has",
                   {"apply", "@file", "-", "--check", "--json"},
                   0,
                   resultOf(false, false, kNoChanges),
                   FileAfter::Untouched,
                   R"({"connectionSettings": {"port": 8888}})"},
        ResultCase{"apply --check of what check would report",
                   {"apply", "@file", "-", "--check", "--json"},
                   1,
                   errorOf("new-problems", kHostNotSet),
                   FileAfter::Untouched,
                   R"({"connectionSettings": {"host": ""}})"},
        ResultCase{"apply of a document with a wrong value",
                   {"apply", "@file", "-", "--json"},
                   1,
                   errorOf("invalid-value"),
                   FileAfter::Untouched,
                   R"({"connectionSettings": {"port": "many"}})"},
        ResultCase{"apply writes what the load corrected, with its reason",
                   {"apply", "@file", "-", "--json"},
                   0,
                   resultOf(true, true,
                            Json::array({{{"where", "dbConnections[1].clientMode"},
                                          {"change", "changed"},
                                          {"old", 5},
                                          {"new", 0},
                                          {"note", "not a valid mode"}}}),
                            "@file.bak"),
                   FileAfter::Replaced,
                   "{}",
                   "",
                   "clientmode_5.xml"},
        // convert and rekey
        ResultCase{"convert of a legacy file",
                   {"convert", "@file", "--json"},
                   0,
                   resultOf(true, true, kNoChanges, "@file.bak"),
                   FileAfter::Replaced,
                   "",
                   "Парола123",
                   "v1_legacy.xml"},
        ResultCase{"convert of a file in the current version",
                   {"convert", "@file", "--json"},
                   0,
                   resultOf(false, false, kNoChanges)},
        ResultCase{"rekey",
                   {"rekey", "@file", "--new-keys", "@other-keys", "--json"},
                   0,
                   resultOf(true, true, kNoChanges, "@file.bak"),
                   FileAfter::Replaced,
                   "",
                   "S3cret!"},
        ResultCase{"rekey --check",
                   {"rekey", "@file", "--new-keys", "@other-keys", "--check", "--json"},
                   3,
                   resultOf(true, false, kNoChanges)},
        ResultCase{"rekey to the keys it has",
                   {"rekey", "@file", "--new-keys", test::TestKeyFile().string(), "--json"},
                   0,
                   resultOf(false, false, kNoChanges)},
        ResultCase{"rekey with a key file that is not there",
                   {"rekey", "@file", "--new-keys", "@folder/none.conf", "--json"},
                   1,
                   errorOf("keys")}),
    test::NameFromLabel{});

// --- the schemas themselves ---------------------------------------------------------------------

TEST(Schemas, PrintedAsTheSourceTreeKeepsThem) {
    // Goes by the names the library reports, so a new schema is covered here without an edit; the
    // list expected further down does need one.
    for (const std::string_view name : cli::SchemaNames()) {
        SCOPED_TRACE(name);
        const test::ProcessResult r = test::RunProcess(VELTO_CONFIG_EXE, {"schema", std::string(name)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Compared byte for byte. The validator reads the source tree's file, and this equality is
        // what makes its verdicts hold for the schema the program prints too.
        EXPECT_EQ(r.out, test::ReadFile(schemaFile(std::string(name))));
        // The dialect has to be the one schemaErrors validates with, Draft202012Validator.
        EXPECT_EQ(Json::parse(r.out).at("$schema"), "https://json-schema.org/draft/2020-12/schema");
    }
    const test::ProcessResult list = test::RunProcess(VELTO_CONFIG_EXE, {"schema"});
    EXPECT_EQ(list.exitCode, 0);
    // Fixes the order as well as the names, one a line.
    EXPECT_EQ(list.out, "show\napply\nresult\ncheck\n");
    // An unknown name counts as a wrong command line: exit code 2, nothing on stdout that could be
    // taken for a schema, and the name repeated on stderr.
    const test::ProcessResult unknown = test::RunProcess(VELTO_CONFIG_EXE, {"schema", "diff"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("no schema named diff"), std::string::npos) << unknown.err;
}

// The names alone, as a set, so the order in which a schema lists its properties makes no
// difference. at() throws when the object has no "properties", which fails the test.
std::set<std::string> propertyNames(const Json& object) {
    std::set<std::string> names;
    for (const auto& [name, value] : object.at("properties").items()) {
        names.insert(name);
    }
    return names;
}

// A field added to the table and forgotten in a schema fails here.
TEST(Schemas, NameEveryFieldOfTheTable) {
    std::set<std::string> server, entry;
    for (const TServerField& f : ServerFields()) {
        server.emplace(f.name);
    }
    for (const TEntryField& f : EntryFields()) {
        entry.emplace(f.name);
    }
    for (const std::string name : {"show", "apply"}) {
        SCOPED_TRACE(name);
        const Json schema = Json::parse(test::ReadFile(schemaFile(name)));
        const Json& properties = schema.at("properties");
        // Equality works in both directions: a property left in the schema after its field has
        // gone from the table fails too.
        EXPECT_EQ(propertyNames(properties.at("connectionSettings")), server);
        // A copy that can be changed, as the apply schema has one name more than the table.
        std::set<std::string> entryNames = propertyNames(properties.at("dbConnections").at("items"));
        if (name == "apply") {
            // "remove" is an instruction to apply and not a field of an entry. erase returns how
            // many names it took out, so 1 proves the schema has it, and what remains must equal
            // the table.
            EXPECT_EQ(entryNames.erase("remove"), 1U);
        }
        EXPECT_EQ(entryNames, entry);
    }
}

// One command line, run on every sample in the list, with the schema its output has to match. The
// label is separate because several rows share a schema.
struct SampleRun {
    const char* label;
    std::string schema;
    std::vector<std::string> args; // "@sample" stands for the sample file
    // When false, no --keys is added; as VELTO_KEYS_FILE is overridden in every run, the program
    // then gets no key file from the test.
    bool keys = true;
};

void PrintTo(const SampleRun& c, std::ostream* os) {
    *os << c.label;
}

class PrintedDocuments : public ::testing::TestWithParam<SampleRun> {};

// What show and check --json print of every sample matches its schema.
TEST_P(PrintedDocuments, MatchTheirSchema) {
    const SampleRun& c = GetParam();
    SKIP_WITHOUT_VALIDATOR();
    std::vector<std::string> printed;
    // Gathers the output of all samples first, so that the validator is started once for each row
    // and not once for each sample.
    for (const char* name :
         {"example.xml", "v1_legacy.xml", "clientmode_5.xml", "ids_22_35_13_6.xml", "multiline_crlf.xml",
          "version_7.xml", "empty_username_v3.xml", "duplicate_id.xml"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            // Only an argument that is exactly "@sample" is replaced, unlike the marks of
            // SampleCopy. The shared file is used directly, which is acceptable because show and
            // check only read it.
            args.push_back(a == "@sample" ? sample(name).string() : a);
        }
        if (c.keys) {
            args.insert(args.end(), {"--keys", test::TestKeyFile().string()});
        }
        const test::ProcessResult r = test::RunProcess(VELTO_CONFIG_EXE, args, "", {{"VELTO_KEYS_FILE", ""}});
        // A sample show can't load prints nothing to check.
        if (c.schema == "show" && r.exitCode != 0) {
            // A show that fails must leave stdout empty instead of printing half a document. check
            // gets no such exception: whatever its exit code, it has to print a document.
            EXPECT_EQ(r.out, "");
            continue;
        }
        ASSERT_FALSE(r.out.empty()) << r.err;
        // Samples passed over above are not in this list, so the number in a validator message
        // counts the printed documents and can be lower than the sample's place among the names.
        printed.push_back(r.out);
    }
    // If every sample had been passed over, the validator would find no errors in an empty list
    // and the test would pass without having checked anything.
    ASSERT_FALSE(printed.empty());
    expectValid(c.schema, printed);
}

// The show rows differ in what happens to secrets: the default, in clear, as fingerprints, and
// without keys. All of them have to satisfy the one show schema.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintedDocuments,
    ::testing::Values(SampleRun{"show", "show", {"show", "@sample"}},
                      SampleRun{"show secrets", "show", {"show", "@sample", "--show-secrets"}},
                      SampleRun{"show fingerprints", "show", {"show", "@sample", "--fingerprints"}},
                      SampleRun{"show without keys", "show", {"show", "@sample"}, false},
                      SampleRun{"check", "check", {"check", "@sample", "--json"}},
                      SampleRun{"check without keys", "check", {"check", "@sample", "--json"}, false}),
    test::NameFromLabel{});

// What show --show-secrets prints is a document apply takes.
TEST(Schemas, ApplyTakesWhatShowPrints) {
    SKIP_WITHOUT_VALIDATOR();
    std::vector<std::string> documents;
    // The documents come from the .json files kept in the sample folder; the program itself is not
    // run here.
    for (const char* name : {"example.json", "v1_legacy.json", "clientmode_5.json", "ids_22_35_13_6.json",
                             "multiline_crlf.json", "version_7.json"}) {
        documents.push_back(test::ReadFile(sample(name)));
    }
    // Adds forms particular to a hand-written document: an entry to be removed, an entry with only
    // some of its fields, a null password, and the log level given by name instead of by number.
    documents.push_back(R"({"dbConnections": [{"id": 2, "remove": true}, {"id": 9, "name": "New",
                             "clientMode": 1, "password": null}], "connectionSettings": {"eventLogLevel": "Errors"}})");
    expectValid("apply", documents);
}

// The document is kept as text, the form schemaErrors takes, and the schema's name decides in
// which group it is validated.
struct RejectedCase {
    const char* label;
    std::string schema;
    std::string document;
};

// An object left open after a comma: each case appends the remaining members and the closing
// brace, so that what it adds or leaves out is the only thing wrong.
const std::string kResultStart = R"({"file": "f", "changed": true, "written": true, )";
// Closes connectionSettings but leaves the outer object open. The case with a port as text cuts
// this string at the first "1,", which is the port's value, and continues with "1" in quotes. A
// value ending in 1 placed before the port would move that cut.
const std::string kShowStart =
    R"({"version": 3, "changed": false, "connectionSettings": {"host": "h", "port": 1,
    "useSSL": false, "commandPort": 2, "filePort": 3, "sslKeyPassword": null, "sysLogFile": "",
    "eventLogLevel": 0, "rootCertFile": "", "certFile": "", "keyFile": "", "portalUrl": "", "authMode": 0,
    "serviceName": ""}, )";

// The schemas say no to what the program never prints or reads: the checks above can fail.
TEST(Schemas, RejectWhatTheProgramNeverPrintsOrReads) {
    SKIP_WITHOUT_VALIDATOR();
    // Each document should break a single rule. The loop below asks only whether there was an
    // error and not which one, so a second mistake could hide that the intended rule no longer
    // works.
    const RejectedCase cases[] = {
        RejectedCase{"result without a backup", "result", kResultStart + R"("changes": [], "findings": []})"},
        RejectedCase{"result written but not changed", "result",
                     R"({"file": "f", "changed": false, "written": true, "changes": [], "findings": [],
                         "backup": null})"},
        RejectedCase{"result with a backup but not written", "result",
                     R"({"file": "f", "changed": true, "written": false, "changes": [], "findings": [],
                         "backup": "f.bak"})"},
        RejectedCase{"added entry without its name", "result",
                     kResultStart + R"("changes": [{"where": "dbConnections[3]", "change": "added"}],
                         "findings": [], "backup": null})"},
        RejectedCase{"change with an old value alone", "result",
                     kResultStart + R"("changes": [{"where": "connectionSettings.port", "change": "changed",
                         "old": 1}], "findings": [], "backup": null})"},
        RejectedCase{"error without a code", "result", R"({"error": {"message": "m"}})"},
        RejectedCase{"error beside a result", "result",
                     kResultStart + R"("changes": [], "findings": [], "backup": null, "error": {"code": "x",
                         "message": "m"}})"},
        RejectedCase{"finding of an unknown severity", "check",
                     R"([{"where": "file", "severity": "fatal", "code": "x", "message": "m"}])"},
        RejectedCase{"show with a member it has not", "show",
                     kShowStart + R"("dbConnections": [], "extra": 1})"},
        RejectedCase{"show without an entry's password", "show",
                     kShowStart +
                         R"("dbConnections": [{"id": 1, "name": "n", "databaseId": 1, "userName": "u",
                         "clientMode": 0}]})"},
        RejectedCase{"show with a port as text", "show",
                     kShowStart.substr(0, kShowStart.find("1,")) +
                         R"("1", "useSSL": false, "commandPort": 2, "filePort": 3,
                         "sslKeyPassword": null, "sysLogFile": "", "eventLogLevel": 0, "rootCertFile": "",
                         "certFile": "", "keyFile": "", "portalUrl": "", "authMode": 0, "serviceName": ""},
                         "dbConnections": []})"},
        RejectedCase{"apply with a port as text", "apply", R"({"connectionSettings": {"port": "9443"}})"},
        RejectedCase{"apply of an entry without its ID", "apply", R"({"dbConnections": [{"name": "n"}]})"},
    };
    // Groups the cases by schema, so the validator runs once for each of the four.
    for (const std::string schema : {"result", "check", "show", "apply"}) {
        // The two lists grow together: the label at index i belongs to the document the validator
        // calls number i.
        std::vector<std::string> documents;
        std::vector<const char*> labels;
        for (const RejectedCase& c : cases) {
            if (c.schema == schema) {
                documents.push_back(c.document);
                labels.push_back(c.label);
            }
        }
        // A schema without a single case would otherwise pass without having rejected anything.
        ASSERT_FALSE(documents.empty()) << schema;
        const test::ProcessResult r = schemaErrors(schema, documents);
        // Checked before the output is searched: a validator that stopped halfway would look like
        // documents wrongly accepted.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // The colon and space end the number, so that "document 1: " is not found in a line
            // about document 11.
            EXPECT_NE(r.out.find("document " + std::to_string(i) + ": "), std::string::npos) << labels[i];
        }
    }
}

} // namespace
} // namespace velto
