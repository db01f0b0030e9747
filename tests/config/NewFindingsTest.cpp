// What an edit brings in, measured against the configuration as it was loaded: findings are matched
// by their place and code, warnings never stop an edit, empty values only when they are not allowed.
#include "config/checks/NewFindings.h"
#include "config/model/ConfigurationData.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velto {
namespace {

// No file exists: the SSL files of a configuration that uses SSL are all missing.
class NoFiles final : public TCheckEnvironment {
public:
    // Default facts and a read without content stand for a missing file. The clock and the user
    // and group IDs are constants, so no finding depends on the machine or the account that runs
    // the tests.
    TPathFacts Inspect(const std::string&) const override { return {}; }
    TRead Read(const std::string&, std::size_t) const override { return {std::nullopt, "no files here"}; }
    std::time_t Now() const override { return 0; }
    std::uint32_t OwnerUid() const override { return 1001; }
    std::uint32_t OwnerGid() const override { return 1001; }
    bool OwnerInGroup(std::uint32_t) const override { return false; }
};

// Fills in what the table's cases later take away: a database ID of 0, an empty user name and an
// empty password are each reported, so none of them may occur here. The user name comes from the
// ID, so entry 2 gets "user2".
void addEntry(TRestServerConfiguration& c, std::int32_t id, const std::string& name, std::int32_t database) {
    auto e = std::make_unique<TDbConnectionSettings>(id, name);
    e->SetDatabaseID(database);
    e->SetUserName("user" + std::to_string(id));
    e->SetPassword("p");
    c.ConfigList().Add(id, std::move(e));
}

// A configuration with no finding of its own: three entries (IDs 1, 2, 3).
void makeClean(TRestServerConfiguration& c) {
    // A port or command port of 0 is reported as port-not-set. Both get real numbers here, so that
    // a case can bring the finding about by setting just one of them to 0.
    c.SetVersion(3);
    TRestServerConnectionSettings& s = c.ServerConnectionSettings();
    s.SetHost("srv01.example.com");
    s.SetPort(8888);
    s.SetCommandPort(5100);
    s.SetFilePort(5101);
    addEntry(c, 1, "Main", 11);
    addEntry(c, 2, "Archive", 12);
    addEntry(c, 3, "Test", 13);
}

// Only the certificate path varies. The root certificate and key paths stay fixed, so a case that
// changes the certificate leaves the findings of the other two files as they were.
void useSsl(TRestServerConfiguration& c, const std::string& certFile) {
    TRestServerConnectionSettings& s = c.ServerConnectionSettings();
    s.SetUseSSL(true);
    s.SetRootCertFile("/ssl/root.pem");
    s.SetCertFile(certFile);
    s.SetKeyFile("/ssl/key.pem");
}

// The entry moves to the end of the entry order, under its ID or another one.
void moveEntry(TRestServerConfiguration& c, std::int32_t from, std::int32_t to) {
    // The entry is taken out before the new one is added, so that from and to may be the same ID.
    // The ID is given at construction, which is why a new entry is built; the old one stays alive
    // here while its values are copied.
    const std::unique_ptr<TDbConnectionSettings> old = c.ConfigList().Remove(from);
    auto entry = std::make_unique<TDbConnectionSettings>(to, old->Name());
    // These are the values addEntry sets. One that addEntry sets but this doesn't copy would make
    // a move change the entry's content as well as its place. With the database ID at 0, the copy
    // carries its finding along: from 1 to 7 it appears at dbConnections[7], a place the loaded
    // configuration had no finding for, so it counts as added.
    entry->SetDatabaseID(old->DatabaseID());
    entry->SetUserName(old->UserName());
    entry->SetPassword(old->Password());
    c.ConfigList().Add(to, std::move(entry));
}

using Change = std::function<void(TRestServerConfiguration&)>;

struct NewFindingCase {
    const char* label;
    Change loaded; // made to the clean configuration before it counts as loaded
    Change edit;   // made to a copy of that afterwards
    // Decides where an empty value brought in by the edit goes: the second password set to "" is
    // expected among the added findings when this is false and among the kept ones when it is
    // true.
    bool allowEmpty;
    TSslFileChecks sslFiles;
    std::vector<std::string> added; // "where code", in the order of the checks
    std::string kept;               // a "where code" that must be among the kept ones; none when empty
};

// Names the case by its label in GoogleTest's output; the functions in it have no readable form.
void PrintTo(const NewFindingCase& c, std::ostream* os) {
    *os << c.label;
}

// These changes serve as either step of a case: as the loaded state, to give the file a finding
// from the start, or as the edit, to bring that finding in.
const Change kNothing = [](TRestServerConfiguration&) {};
const Change kPortNotSet = [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetPort(0); };
// Find(1) is used without a null check, so this may run only after makeClean has added entries 1
// to 3. The same holds for the other changes that look up an entry.
const Change kFirstDatabaseIdNotSet = [](TRestServerConfiguration& c) {
    c.ConfigList().Find(1)->SetDatabaseID(0);
};
const Change kSecondPasswordEmpty = [](TRestServerConfiguration& c) {
    c.ConfigList().Find(2)->SetPassword("");
};
const Change kSslMissingFiles = [](TRestServerConfiguration& c) { useSsl(c, "/ssl/cert.pem"); };
// Skip doesn't silence the SSL file findings of an edit that touches the SSL settings: turning SSL
// on under Skip is still expected to add three ssl-file-missing findings. Run is needed to see
// them when the settings are as loaded.
constexpr auto kSkip = TSslFileChecks::Skip;
constexpr auto kRun = TSslFileChecks::Run;

class NewFindingsTable : public ::testing::TestWithParam<NewFindingCase> {};

TEST_P(NewFindingsTable, AreWhatTheEditBringsIn) {
    const NewFindingCase& c = GetParam();
    TRestServerConfiguration loaded;
    makeClean(loaded);
    c.loaded(loaded);
    // The baseline is taken from the loaded configuration alone, before any edit exists. The
    // environment is handed over here, so the later comparison works without real files too.
    const TNewFindings findings(loaded, {}, std::make_unique<NoFiles>());

    // Built again by the same steps rather than copied, so the two configurations differ by the
    // edit alone, and "no edit" compares equal ones.
    TRestServerConfiguration edited;
    makeClean(edited);
    c.loaded(edited);
    c.edit(edited);
    const TComparedFindings compared = findings.Compare(edited, c.allowEmpty, c.sslFiles);

    // Place and code are joined into one string, the form the table uses. The whole list is
    // compared, order included, so an unexpected extra finding fails the case.
    std::vector<std::string> added;
    for (const TFinding& f : compared.added) {
        added.push_back(f.where + " " + f.code);
    }
    EXPECT_EQ(added, c.added);
    std::vector<std::string> kept;
    for (const TFinding& f : compared.kept) {
        kept.push_back(f.where + " " + f.code);
    }
    // The kept findings are only searched for the one named, not compared as a list; an empty name
    // skips the search and doesn't mean that nothing was kept.
    if (!c.kept.empty()) {
        EXPECT_NE(std::find(kept.begin(), kept.end(), c.kept), kept.end()) << ::testing::PrintToString(kept);
    }
    // Nothing is both, and NewProblems is Compare's added part without the SSL files read.
    for (const std::string& a : added) {
        EXPECT_EQ(std::find(kept.begin(), kept.end(), a), kept.end()) << a;
    }
    if (c.sslFiles == kSkip) {
        EXPECT_EQ(findings.NewProblems(edited, c.allowEmpty), compared.added);
    }
}

// The certificate cases show what matching by place and code means. Going from /ssl/cert.pem to
// /ssl/new.pem, both missing, gives ssl-file-missing at certFile before and after, so it is kept
// although the path is another. Clearing the path gives ssl-file-not-set at the same place, a new
// code, so it is added. Likewise an entry's place is its ID and not its position: moving entry 1
// to the end under ID 1 adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, NewFindingsTable,
    ::testing::Values(
        NewFindingCase{"no edit", kNothing, kNothing, false, kSkip, {}, ""},
        NewFindingCase{
            "a new error", kNothing, kPortNotSet, false, kSkip, {"connectionSettings.port port-not-set"}, ""},
        NewFindingCase{
            "an error the file had",
            kPortNotSet,
            [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetServiceName("other"); },
            false,
            kSkip,
            {},
            "connectionSettings.port port-not-set"},
        NewFindingCase{"an error the edit mends",
                       kPortNotSet,
                       [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetPort(8080); },
                       false,
                       kSkip,
                       {},
                       ""},
        NewFindingCase{"a new warning",
                       kNothing,
                       [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetCommandPort(0); },
                       false,
                       kSkip,
                       {},
                       "connectionSettings.commandPort port-not-set"},
        NewFindingCase{"the same code at another entry",
                       kFirstDatabaseIdNotSet,
                       [](TRestServerConfiguration& c) { c.ConfigList().Find(3)->SetDatabaseID(0); },
                       false,
                       kSkip,
                       {"dbConnections[3].databaseId database-id-not-set"},
                       "dbConnections[1].databaseId database-id-not-set"},
        NewFindingCase{"the same entry with another code",
                       kFirstDatabaseIdNotSet,
                       [](TRestServerConfiguration& c) { c.ConfigList().Find(1)->SetUserName(""); },
                       false,
                       kSkip,
                       {"dbConnections[1].userName empty-user-name"},
                       "dbConnections[1].databaseId database-id-not-set"},
        NewFindingCase{"an entry moved in the order",
                       kFirstDatabaseIdNotSet,
                       [](TRestServerConfiguration& c) { moveEntry(c, 1, 1); },
                       false,
                       kSkip,
                       {},
                       "dbConnections[1].databaseId database-id-not-set"},
        NewFindingCase{"an entry moved to another ID",
                       kFirstDatabaseIdNotSet,
                       [](TRestServerConfiguration& c) { moveEntry(c, 1, 7); },
                       false,
                       kSkip,
                       {"dbConnections[7].databaseId database-id-not-set"},
                       ""},
        NewFindingCase{"an empty password",
                       kNothing,
                       kSecondPasswordEmpty,
                       false,
                       kSkip,
                       {"dbConnections[2].password empty-password"},
                       ""},
        NewFindingCase{"an empty password allowed",
                       kNothing,
                       kSecondPasswordEmpty,
                       true,
                       kSkip,
                       {},
                       "dbConnections[2].password empty-password"},
        NewFindingCase{"an empty password the file had",
                       kSecondPasswordEmpty,
                       [](TRestServerConfiguration& c) { c.ConfigList().Find(2)->SetUserName("other"); },
                       false,
                       kSkip,
                       {},
                       "dbConnections[2].password empty-password"},
        NewFindingCase{"SSL turned on",
                       kNothing,
                       kSslMissingFiles,
                       false,
                       kSkip,
                       {"connectionSettings.rootCertFile ssl-file-missing",
                        "connectionSettings.certFile ssl-file-missing",
                        "connectionSettings.keyFile ssl-file-missing"},
                       ""},
        NewFindingCase{"SSL files as loaded, not read", kSslMissingFiles, kNothing, false, kSkip, {}, ""},
        NewFindingCase{"SSL files as loaded, read",
                       kSslMissingFiles,
                       kNothing,
                       false,
                       kRun,
                       {},
                       "connectionSettings.certFile ssl-file-missing"},
        NewFindingCase{
            "another missing certificate",
            kSslMissingFiles,
            [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetCertFile("/ssl/new.pem"); },
            false,
            kSkip,
            {},
            "connectionSettings.certFile ssl-file-missing"},
        NewFindingCase{"a certificate no longer named",
                       kSslMissingFiles,
                       [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetCertFile(""); },
                       false,
                       kSkip,
                       {"connectionSettings.certFile ssl-file-not-set"},
                       "connectionSettings.keyFile ssl-file-missing"}),
    test::NameFromLabel());

} // namespace
} // namespace velto
