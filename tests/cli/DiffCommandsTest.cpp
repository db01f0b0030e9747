// `velto-config diff` and `show --fingerprints` through the built program.
#include "config/model/ConfigurationData.h"
#include "protection/KeyStore.h"
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>

namespace velto {
namespace {

namespace fs = std::filesystem;
using C = TRestServerConfiguration;

// Adds one entry whose database ID and user name follow from its ID: 5 gives database 5 and
// "user5", a text the tests look for in the output. The ID goes both into the entry and into the
// list as its key, and the list takes over ownership of the entry.
void add(C& c, std::int32_t id, const std::string& name, const std::string& password) {
    auto e = std::make_unique<TDbConnectionSettings>(id, name);
    e->SetDatabaseID(id);
    e->SetUserName("user" + std::to_string(id));
    e->SetPassword(password);
    c.ConfigList().Add(id, std::move(e));
}

// The server settings every case starts from.
void baseServer(C& c) {
    // Version 3 matters to the tests without keys: its stored texts depend on the values and keys
    // alone, so two separate saves of the same values can be compared by those texts.
    c.SetVersion(3);
    c.ServerConnectionSettings().SetHost("srv01");
    c.ServerConnectionSettings().SetPort(8888);
    c.ServerConnectionSettings().SetSSLKeyPassword("ssl-pass");
}

// Entries 5 and 1 in this order (both have home slot 2 of 4).
void base(C& c) {
    // The order of the two calls shows in the saved file: entry 5 comes first and entry 1 second,
    // which is why the fingerprint tests find entry 1 at index 1.
    baseServer(c);
    add(c, 5, "Five", "pw-5");
    add(c, 1, "One", "pw-1");
}

// Builds a configuration from nothing with make and saves it under the given name. The test keys
// are installed before the save because the protected values are written under them; the program
// is later given the same keys with --keys.
fs::path save(const test::TempFolder& folder, const std::string& name, const std::function<void(C&)>& make) {
    test::InstallTestKeys();
    C c;
    make(c);
    const fs::path file = folder.path() / name;
    c.SaveConfig(file.string());
    return file;
}

// Appends --keys at the end, so args must not hold "--": the option would then be read as a value.
test::ProcessResult velto(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--keys", test::TestKeyFile().string()});
    return test::RunProcess(VELTO_CONFIG_EXE, all, {}, {{"VELTO_KEYS_FILE", ""}});
}

// As velto(), with no key file anywhere.
test::ProcessResult veltoWithoutKeys(const std::vector<std::string>& args) {
    return test::RunProcess(VELTO_CONFIG_EXE, args, {}, {{"VELTO_KEYS_FILE", ""}});
}

// Expected on stderr, apart from the list of differences, so that stdout can still be parsed when
// there are no keys.
const std::string kComparedByStoredText =
    "note: no key file found, so the protected values were compared by the texts the files store: equal "
    "values under other keys or in another version differ too\n";

// The first file is base() in every case; b builds the second one, and out describes the way from
// the first to the second.
struct DiffCase {
    const char* label;
    std::function<void(C&)> b;
    std::string out; // the text form
    int exitCode;
};

void PrintTo(const DiffCase& c, std::ostream* os) {
    *os << c.label;
}

class Diff : public ::testing::TestWithParam<DiffCase> {};

// With keys the protected values are compared in the clear but reported just as "changed", and
// stderr stays empty.
TEST_P(Diff, ListsTheChangesAndExitsLikeDiff) {
    const DiffCase& c = GetParam();
    test::TempFolder folder;
    const fs::path a = save(folder, "a.xml", base);
    const fs::path b = save(folder, "b.xml", c.b);
    const test::ProcessResult r = velto({"diff", a.string(), b.string()});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // The output already equals the table's text, so this loop guards the table itself: an
    // expected text that was updated to hold a password or a user name would fail here.
    for (const char* secret : {"pw-5", "pw-1", "ssl-pass", "rotated", "user5"}) {
        EXPECT_EQ(r.out.find(secret), std::string::npos) << secret;
    }
}

// Without keys the same files differ in the same places: the stored texts of a version 3 file
// follow from the values and the keys alone, so a changed secret shows as a changed stored text.
TEST_P(Diff, WithoutKeysComparesTheStoredTexts) {
    const DiffCase& c = GetParam();
    test::TempFolder folder;
    const fs::path a = save(folder, "a.xml", base);
    const fs::path b = save(folder, "b.xml", c.b);
    const test::ProcessResult r = veltoWithoutKeys({"diff", a.string(), b.string()});
    std::string expected = c.out;
    // Turns the text expected with keys into the one expected without them. For
    // "dbConnections[5].password: changed\n" the match is at 25; the 9 characters of ": changed"
    // are stepped over and the remark goes in at 34, before the line break. The search goes on
    // from there for the next line. Lines with old and new values, such as the port's, don't match
    // and stay as they are.
    for (std::size_t at = 0; (at = expected.find(": changed\n", at)) != std::string::npos;) {
        expected.insert(at + 9, " (stored text differs)");
        at += 9;
    }
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, kComparedByStoredText);
}

// Exit code 0 means no difference and 1 at least one. Differences in the settings come before
// those in the entries. The cases that remove, rename or reorder entries start from baseServer()
// and add their own, because base() has already added both. Entries are matched by ID, so the last
// case expects no output although its files hold them in another order.
INSTANTIATE_TEST_SUITE_P(
    Table, Diff,
    ::testing::Values(
        DiffCase{"same file", base, "", 0},
        DiffCase{"port changed",
                 [](C& c) {
                     base(c);
                     c.ServerConnectionSettings().SetPort(9443);
                 },
                 "connectionSettings.port: 8888 -> 9443\n", 1},
        DiffCase{"a password rotated",
                 [](C& c) {
                     base(c);
                     c.GetDbSettings(5).SetPassword("rotated");
                 },
                 "dbConnections[5].password: changed\n", 1},
        DiffCase{"passwords rotated",
                 [](C& c) {
                     base(c);
                     c.GetDbSettings(1).SetPassword("rotated");
                     c.ServerConnectionSettings().SetSSLKeyPassword("rotated");
                 },
                 "connectionSettings.sslKeyPassword: changed\ndbConnections[1].password: changed\n", 1},
        DiffCase{"entry added",
                 [](C& c) {
                     base(c);
                     add(c, 9, "Nine", "pw-9");
                 },
                 "dbConnections[9]: added \"Nine\"\n", 1},
        DiffCase{"entry removed",
                 [](C& c) {
                     baseServer(c);
                     add(c, 5, "Five", "pw-5");
                 },
                 "dbConnections[1]: removed \"One\"\n", 1},
        DiffCase{"entry renamed",
                 [](C& c) {
                     baseServer(c);
                     add(c, 5, "Пет", "pw-5");
                     add(c, 1, "One", "pw-1");
                 },
                 "dbConnections[5].name: \"Five\" -> \"Пет\"\n", 1},
        DiffCase{"entries in another order only",
                 [](C& c) {
                     baseServer(c);
                     add(c, 1, "One", "pw-1");
                     add(c, 5, "Five", "pw-5");
                 },
                 "", 0}),
    test::NameFromLabel());

// Shows that the save does keep the order of adding, so that the empty diff for reordered entries
// is the work of diff and not of two identical files.
TEST(DiffCommand, ReorderedFilesDifferInTheirBytes) {
    test::TempFolder folder;
    const fs::path a = save(folder, "a.xml", base);
    const fs::path b = save(folder, "b.xml", [](C& c) {
        baseServer(c);
        add(c, 1, "One", "pw-1");
        add(c, 5, "Five", "pw-5");
    });
    // What makes the "another order" case above worth having.
    EXPECT_NE(test::ReadFile(a), test::ReadFile(b));
}

// The expected array is compared in order: entry 2 is listed before entry 5 although it was added
// last, so the entries go by ID and not by their place in the file. The port carries its old and
// new values, a password just the fact that it changed.
TEST(DiffCommand, JsonGivesOldAndNewButNeverASecret) {
    test::TempFolder folder;
    const fs::path a = save(folder, "a.xml", base);
    const fs::path b = save(folder, "b.xml", [](C& c) {
        base(c);
        c.ServerConnectionSettings().SetPort(9443);
        c.GetDbSettings(5).SetPassword("rotated");
        add(c, 2, "Two", "pw-2");
    });
    const test::ProcessResult r = velto({"diff", a.string(), b.string(), "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"([
        {"where": "connectionSettings.port", "change": "changed", "old": 8888, "new": 9443},
        {"where": "dbConnections[2]", "change": "added", "name": "Two"},
        {"where": "dbConnections[5].password", "change": "changed"}])"));
    // Without keys the same changes are listed, and the password's gets one more member that says
    // it was the stored text that differed.
    const test::ProcessResult noKeys = veltoWithoutKeys({"diff", a.string(), b.string(), "--json"});
    EXPECT_EQ(noKeys.exitCode, 1) << noKeys.err;
    EXPECT_EQ(nlohmann::json::parse(noKeys.out), nlohmann::json::parse(R"([
        {"where": "connectionSettings.port", "change": "changed", "old": 8888, "new": 9443},
        {"where": "dbConnections[2]", "change": "added", "name": "Two"},
        {"where": "dbConnections[5].password", "change": "changed", "storedTextDiffers": true}])"));
}

// Exit code 1 already means "the files differ", so diff reports a missing file with 2, where
// `show` uses 1 for it. A missing argument gives 2 as well.
TEST(DiffCommand, TroubleExitsWithTwo) {
    test::TempFolder folder;
    const fs::path a = save(folder, "a.xml", base);
    const test::ProcessResult missing = velto({"diff", a.string(), (folder.path() / "none.xml").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "error: File not found: \"" + (folder.path() / "none.xml").string() + "\"\n");
    EXPECT_EQ(missing.out, "");
    const test::ProcessResult usage = velto({"diff", a.string()});
    EXPECT_EQ(usage.exitCode, 2);
}

// The fingerprints let `git diff` show that a secret changed without showing it: equal values give
// equal fingerprints in any file, a rotated one another, and other keys give other fingerprints.
TEST(ShowFingerprints, ChangeWithTheValueOnlyAndDependOnTheKeys) {
    // The files differ in one value, the password of entry 1, so every other fingerprint has to be
    // the same in both.
    test::TempFolder folder;
    const fs::path a = save(folder, "a.xml", base);
    const fs::path b = save(folder, "b.xml", [](C& c) {
        base(c);
        c.GetDbSettings(1).SetPassword("rotated");
    });
    // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda has to return
    // one. If the program printed no JSON, parse throws and ends the test.
    auto shown = [&](const fs::path& file, const fs::path& keys) {
        const test::ProcessResult r = test::RunProcess(
            VELTO_CONFIG_EXE, {"show", file.string(), "--fingerprints", "--keys", keys.string()}, {},
            {{"VELTO_KEYS_FILE", ""}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out);
    };
    const auto before = shown(a, test::TestKeyFile());
    const auto after = shown(b, test::TestKeyFile());
    // The index is the place in the file, not the ID; base() adds entry 5 first, so entry 1 stands
    // at index 1. The return type is spelled out to hand back a reference into the document and
    // not a copy.
    const auto& one = [](const nlohmann::json& j) -> const nlohmann::json& { return j["dbConnections"][1]; };
    const std::string fingerprint = one(before)["password"];
    EXPECT_TRUE(fingerprint.starts_with("fingerprint:")) << fingerprint;
    // The prefix is followed by 12 characters, whatever the length of the value.
    EXPECT_EQ(fingerprint.size(), std::string("fingerprint:").size() + 12);
    EXPECT_NE(one(after)["password"], one(before)["password"]);
    EXPECT_EQ(one(after)["userName"], one(before)["userName"]);
    EXPECT_EQ(after["dbConnections"][0], before["dbConnections"][0]);
    EXPECT_EQ(after["connectionSettings"], before["connectionSettings"]);
    // user1 and user5 differ, and so do their fingerprints.
    EXPECT_NE(before["dbConnections"][0]["userName"], one(before)["userName"]);

    // Makes a second key file that differs from the test keys in one line: everything from the
    // setting's name to the end of its line is replaced and the rest is kept. The same file shown
    // under these keys must give another fingerprint for the same password.
    std::string otherKeys = test::ReadFile(test::TestKeyFile());
    const std::size_t line = otherKeys.find("legacy_pass_phrase");
    otherKeys.replace(line, otherKeys.find('\n', line) - line,
                      "legacy_pass_phrase = " + std::string(55, 'y'));
    const fs::path keys = folder.write("other-keys.conf", otherKeys);
    EXPECT_NE(one(shown(a, keys))["password"], fingerprint);

    // Clear values can't be shown without keys, so this request fails, while --fingerprints has a
    // fallback that the next test covers.
    const test::ProcessResult noKeys = veltoWithoutKeys({"show", a.string(), "--show-secrets"});
    EXPECT_EQ(noKeys.exitCode, 1);
    EXPECT_TRUE(noKeys.err.starts_with("error: No key file found")) << noKeys.err;
}

// Without keys --fingerprints prints fingerprints of the stored texts, marked as such, so that a
// textconv set-up without the key file still sees which secret changed (and never a keyed one).
TEST(ShowFingerprints, WithoutKeysFingerprintTheStoredTexts) {
    // Same pair of files as in the test above, so that what changes and what stays can be compared
    // in the same places.
    test::TempFolder folder;
    const fs::path a = save(folder, "a.xml", base);
    const fs::path b = save(folder, "b.xml", [](C& c) {
        base(c);
        c.GetDbSettings(1).SetPassword("rotated");
    });
    auto shown = [&](const fs::path& file) {
        const test::ProcessResult r = veltoWithoutKeys({"show", file.string(), "--fingerprints"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "note: no key file found, so the protected values (sslKeyPassword, userName, "
                         "password) are shown as fingerprints of their stored texts, which change with the "
                         "keys and the version of the file too\n");
        return nlohmann::json::parse(r.out);
    };
    const auto before = shown(a);
    const auto after = shown(b);
    // The same file shown with keys, to compare the two kinds of fingerprint for one value.
    const auto keyed = nlohmann::json::parse(velto({"show", a.string(), "--fingerprints"}).out);
    const std::string print = before["dbConnections"][1]["password"];
    EXPECT_TRUE(print.starts_with("stored-text:")) << print;
    EXPECT_EQ(print.size(), std::string("stored-text:").size() + 12);
    // "stored-text:" and "fingerprint:" are both 12 characters long, so substr(12) leaves the bare
    // fingerprints. Compared whole, the texts would differ by their prefix alone and the check
    // would always pass.
    EXPECT_NE(print.substr(12), keyed["dbConnections"][1]["password"].get<std::string>().substr(12));
    EXPECT_NE(after["dbConnections"][1]["password"], print);
    // The user name was encrypted in two separate saves and still has the same stored text, as the
    // files are of version 3.
    EXPECT_EQ(after["dbConnections"][1]["userName"], before["dbConnections"][1]["userName"]);
    EXPECT_EQ(after["dbConnections"][0], before["dbConnections"][0]);
    EXPECT_EQ(after["connectionSettings"], before["connectionSettings"]);
    EXPECT_TRUE(after["connectionSettings"]["sslKeyPassword"].get<std::string>().starts_with("stored-text:"));
    // What `show` prints without keys is no value for `apply`.
    const test::ProcessResult applied = test::RunProcess(
        VELTO_CONFIG_EXE, {"apply", a.string(), "-", "--keys", test::TestKeyFile().string()},
        R"({"dbConnections": [{"id": 1, "password": ")" + print + R"("}]})", {{"VELTO_KEYS_FILE", ""}});
    EXPECT_EQ(applied.exitCode, 1);
    EXPECT_NE(applied.err.find("holds what `show` prints in place of the value"), std::string::npos)
        << applied.err;
}

} // namespace
} // namespace velto
