/*
 * Runs tables of host names and URLs through their validators, then checks what CheckConfiguration
 * reports for a log folder and for repeated entries. The checks see files, the clock and the
 * owner's identity only through a TCheckEnvironment, so FolderEnvironment can stand in for the
 * file system and no row touches a real folder. Each finding carries a place, a code and a
 * message, and the tests filter or join these three to compare them.
 */
#include "config/checks/ConfigChecks.h"
#include "config/model/ConfigurationData.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace velto {
namespace {

struct TextCase {
    const char* text;
    bool valid;
};

// GoogleTest finds this overload by the argument's namespace and prints the text of a failing row
// instead of its raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.text;
}

class Hosts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Hosts, NameOrAddress) {
    EXPECT_EQ(IsValidHost(GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, Hosts,
                         ::testing::Values(TextCase{"SRV01", true}, TextCase{"app-server.example.com", true},
                                           TextCase{"example.com.", true}, TextCase{"10.0.0.7", true},
                                           TextCase{"::1", true}, TextCase{"fe80::1:2", true},
                                           TextCase{"", false}, TextCase{"app server", false},
                                           TextCase{"-srv", false}, TextCase{"srv-", false},
                                           TextCase{"a..b", false}, TextCase{"10.0.0.256", false},
                                           TextCase{"under_score", false}, TextCase{"сървър", false},
                                           TextCase{"[::1]", false}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             // GoogleTest needs a non-empty, unique name for each row, so the
                             // empty text gets a word of its own.
                             return test::TestNameFromLabel(std::string(info.param.text).empty()
                                                                ? "empty"
                                                                : "_" + std::string(info.param.text));
                         });

class Urls : public ::testing::TestWithParam<TextCase> {};

TEST_P(Urls, AbsoluteHttpOrHttps) {
    EXPECT_EQ(IsAbsoluteHttpUrl(GetParam().text), GetParam().valid);
}

// The scheme is matched in either case, and a port must be a number up to 65535 when the colon is
// there: "portal:/" and 65536 both fail. A blank is refused in the path as well as in the host.
INSTANTIATE_TEST_SUITE_P(
    Table, Urls,
    ::testing::Values(TextCase{"https://portal.example.com", true},
                      TextCase{"HTTP://portal:8080/app?x=1#y", true}, TextCase{"https://user@portal/", true},
                      TextCase{"http://[::1]:80/", true}, TextCase{"http://10.1.2.3/", true},
                      TextCase{"portal.example.com/app", false}, TextCase{"ftp://portal/", false},
                      TextCase{"https://", false}, TextCase{"https://portal:/", false},
                      TextCase{"https://portal:65536/", false}, TextCase{"https://portal:8a/", false},
                      TextCase{"https://por tal/", false}, TextCase{"https://portal/a b", false},
                      TextCase{"http://[::1/", false}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
        return test::TestNameFromLabel("_" + std::string(info.param.text));
    });

// A log folder as the configuration file's owner (user 1001, group 1001, also in group 50) sees it.
class FolderEnvironment final : public TCheckEnvironment {
public:
    explicit FolderEnvironment(TPathFacts folder) : FFolder(folder) {}
    // Only the exact text "/logs" gets the facts of the row, so the check has to ask for the
    // parent of /logs/rest.log without a trailing slash; another path gets default facts.
    TPathFacts Inspect(const std::string& path) const override {
        return path == "/logs" ? FFolder : TPathFacts{};
    }
    TRead Read(const std::string&, std::size_t) const override { return {std::nullopt, "no files here"}; }
    std::time_t Now() const override { return 0; }
    std::uint32_t OwnerUid() const override { return 1001; }
    std::uint32_t OwnerGid() const override { return 1001; }
    // Answers for the additional group only. For group 1001 it returns false, so the "owners
    // group" row passes only if the check also compares with OwnerGid().
    bool OwnerInGroup(std::uint32_t gid) const override { return gid == 50; }

private:
    TPathFacts FFolder;
};

struct FolderCase {
    const char* label;
    TCheckEnvironment::TKind kind;
    std::uint32_t uid;
    std::uint32_t gid;
    // Permission bits in octal, one digit each for owner, group and others.
    std::uint32_t mode;
    const char* code; // nothing found when empty
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.label;
}

class LogFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(LogFolder, MustTakeTheOwnersFiles) {
    const FolderCase& c = GetParam();
    TRestServerConfiguration configuration;
    configuration.ServerConnectionSettings().SetSysLogFile("/logs/rest.log");
    const FolderEnvironment environment({c.kind, 0, c.uid, c.gid, c.mode});
    // Stays empty when the folder has no finding, which is what a row with an empty code expects.
    // Findings about other settings of this nearly empty configuration are passed over.
    std::string found;
    for (const TFinding& f : CheckConfiguration(configuration, {}, environment)) {
        if (f.where == "connectionSettings.sysLogFile") {
            found = f.code;
        }
    }
    EXPECT_EQ(found, c.code);
}

using K = TCheckEnvironment::TKind;

// One permission digit decides, picked by who the owner is to the folder. With 0577 and uid 1001
// it is the 5, which lacks write, although group and others have 7. With 0070 and group 50 it is
// the middle 7. With 0775 and group 7 it is the last 5. Write without search, as in 0060, is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    Table, LogFolder,
    ::testing::Values(
        FolderCase{"owners own", K::Folder, 1001, 0, 0700, ""},
        FolderCase{"owners own without write", K::Folder, 1001, 0, 0577, "log-folder-not-writable"},
        FolderCase{"owners group", K::Folder, 0, 1001, 0770, ""},
        FolderCase{"a group the owner is in", K::Folder, 0, 50, 0070, ""},
        FolderCase{"a group without search", K::Folder, 0, 50, 0060, "log-folder-not-writable"},
        FolderCase{"another group, others may", K::Folder, 0, 7, 0707, ""},
        FolderCase{"another group, others may not", K::Folder, 0, 7, 0775, "log-folder-not-writable"},
        FolderCase{"missing", K::Missing, 0, 0, 0, "log-folder-missing"},
        FolderCase{"a file", K::Regular, 1001, 1001, 0700, "log-folder-missing"}),
    test::NameFromLabel());

// Repeated names and logins name the entry with the lowest ID that has them, whatever the order in
// which the entries were added; a user name under another database ID is no repeat. 2,000 entries
// of one name keep the checks quick (the repeats are found by sorting, not pair by pair).
TEST(EntryChecks, RepeatsNameTheFirstEntryByID) {
    TRestServerConfiguration configuration;
    // The settings are filled in because the whole list of findings is compared below, and one
    // about a missing value would break it.
    configuration.ServerConnectionSettings().SetHost("srv");
    configuration.ServerConnectionSettings().SetPort(8888);
    configuration.ServerConnectionSettings().SetCommandPort(5100);
    configuration.ServerConnectionSettings().SetFilePort(5101);
    configuration.SetVersion(3);
    auto add = [&](std::int32_t id, const std::string& name, std::int32_t database, const std::string& user) {
        auto e = std::make_unique<TDbConnectionSettings>(id, name);
        e->SetDatabaseID(database);
        e->SetUserName(user);
        e->SetPassword("p");
        configuration.ConfigList().Add(id, std::move(e));
    };
    // By ID the names run B, b, A, A, A for 2, 3, 5, 7, 9. So 7 and 9 both point to 5, and 9
    // doesn't point to 7; B and b count as different names. Login "u" in database 1 belongs to 2
    // and 9, "v" to 3 and 7.
    add(9, "A", 1, "u");
    add(2, "B", 1, "u");
    add(5, "A", 2, "u");
    add(7, "A", 1, "v");
    add(3, "b", 1, "v");
    std::vector<std::string> found;
    const FolderEnvironment environment({});
    for (const TFinding& f : CheckConfiguration(configuration, {}, environment)) {
        found.push_back(f.where + " " + f.code + ": " + f.message);
    }
    EXPECT_EQ(found, (std::vector<std::string>{
                         "dbConnections[7].name duplicate-name: the same name as dbConnections[5]",
                         "dbConnections[7].userName duplicate-login: the same user name and database ID as "
                         "dbConnections[3]",
                         "dbConnections[9].name duplicate-name: the same name as dbConnections[5]",
                         "dbConnections[9].userName duplicate-login: the same user name and database ID as "
                         "dbConnections[2]"}));

    // The database IDs and user names all differ, so only names repeat here. IDs 100 to 2099 make
    // 2,000 entries, and all but the first are repeats of 100, hence 1,999.
    for (std::int32_t id = 100; id < 2100; ++id) {
        add(id, "same", id, "u" + std::to_string(id));
    }
    std::size_t repeats = 0;
    for (const TFinding& f : CheckConfiguration(configuration, {}, environment)) {
        if (f.code == "duplicate-name" && f.message == "the same name as dbConnections[100]") {
            ++repeats;
        }
    }
    EXPECT_EQ(repeats, 1999u);
}

} // namespace
} // namespace velto
