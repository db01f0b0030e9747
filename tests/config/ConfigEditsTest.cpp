/*
 * Edits a configuration in memory through SetField, AddEntry and RemoveEntry, and compares two
 * configurations with CompareConfigurations. Each edit returns a TFieldChange, which ChangeText
 * turns into the line a user would read, so most tests check both the model and that text. The
 * helpers entry and addEntries fill the model with values derived from the IDs, which later
 * expectations rely on. Tests that save and load files install the test keys before the first
 * save.
 */
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velto {
namespace {

using test::TempFolder;

// The values follow from the ID, so ID 1 has database ID 10, "user1" and "pass1". The tests below
// expect these numbers and texts literally.
std::unique_ptr<TDbConnectionSettings> entry(std::int32_t id, const std::string& name) {
    auto e = std::make_unique<TDbConnectionSettings>(id, name);
    e->SetDatabaseID(id * 10);
    e->SetUserName("user" + std::to_string(id));
    e->SetPassword("pass" + std::to_string(id));
    return e;
}

// The order of the IDs matters: the table enumerates its entries in an order that depends on how
// they were added, and it is neither sorted nor simply the order of adding.
void addEntries(TRestServerConfiguration& c, std::initializer_list<std::int32_t> ids) {
    for (std::int32_t id : ids) {
        c.ConfigList().Add(id, entry(id, "entry " + std::to_string(id)));
    }
}

// A value of the kind that differs from what a fresh model holds.
TFieldValue otherValue(TFieldKind kind) {
    switch (kind) {
    case TFieldKind::Text:
    case TFieldKind::Protected:
        return std::string("new text");
    case TFieldKind::Flag:
        return true;
    case TFieldKind::Port:
        // The highest port allowed, so the upper limit itself is shown to be accepted.
        return 65535;
    case TFieldKind::Integer:
        return -3;
    default:
        // The remaining kinds are choices, and the last one is taken because a fresh model doesn't
        // hold it. The cast gives the integer type that TFieldValue stores for a choice.
        return static_cast<std::int32_t>(ChoicesOf(kind).back().id);
    }
}

// Every field of the table can be set through its path: the model holds the value afterwards,
// the change shows the old and new value (a protected one neither), and setting it again is no
// change.
TEST(SetField, EveryFieldTakesAValueAndReportsTheChange) {
    TRestServerConfiguration c;
    // Two entries, so that the edits of entry 1 can be shown to leave entry 5 alone.
    addEntries(c, {5, 1});
    for (const TServerField& field : ServerFields()) {
        // Has to be read before SetField, since it is compared with the old value that the change
        // reports.
        const TFieldValue before = field.get(c.ServerConnectionSettings());
        const TFieldValue value = otherValue(field.kind);
        const auto change = SetField(c, ParseFieldPath(ServerFieldPath(field.name)), value);
        ASSERT_TRUE(change) << field.name;
        EXPECT_EQ(field.get(c.ServerConnectionSettings()), value) << field.name;
        EXPECT_EQ(change->where, ServerFieldPath(field.name));
        EXPECT_EQ(change->before.has_value(), field.kind != TFieldKind::Protected) << field.name;
        // A protected field reports neither value, so both may be read only when the old one is
        // there.
        if (change->before) {
            EXPECT_EQ(*change->before, before);
            EXPECT_EQ(*change->after, value);
        }
        // Setting the value the field already holds returns an empty result instead of a change
        // from a value to itself.
        EXPECT_FALSE(SetField(c, ParseFieldPath(ServerFieldPath(field.name)), value)) << field.name;
    }
    for (const TEntryField& field : EntryFields()) {
        // SetField refuses to change an ID, as the RefusedSet table shows, so this field can't go
        // through the loop.
        if (field.name == "id") {
            continue;
        }
        const TFieldValue value = otherValue(field.kind);
        const auto change = SetField(c, ParseFieldPath(EntryFieldPath(1, field.name)), value);
        ASSERT_TRUE(change) << field.name;
        // The entry is looked up anew for each field, so no reference is kept across a SetField
        // call, which also covers the step that sets the name.
        EXPECT_EQ(field.get(c.GetDbSettings(1)), value) << field.name;
        EXPECT_EQ(ChangeText(*change), field.kind == TFieldKind::Protected
                                           ? "dbConnections[1]." + std::string(field.name) + ": changed"
                                           : change->where + ": " + FieldValueText(*change->before) + " -> " +
                                                 FieldValueText(value));
        EXPECT_FALSE(SetField(c, ParseFieldPath(EntryFieldPath(1, field.name)), value));
    }
    // The other entry is untouched.
    EXPECT_EQ(c.GetDbSettings(5).Password(), "pass5");
}

TEST(SetField, RenamingKeepsTheEntrysPlaceAndValues) {
    TRestServerConfiguration c;
    addEntries(c, {5, 1}); // entry order 5, 1
    // entry() doesn't set these two, so they get values here to show that a rename carries them
    // along with the rest.
    c.GetDbSettings(1).SetClientMode(TClientMode::etWebPortal);
    c.GetDbSettings(1).SetVersion(1);
    const auto change = SetField(c, ParseFieldPath("dbConnections[1].name"), std::string("Архив"));
    ASSERT_TRUE(change);
    EXPECT_EQ(ChangeText(*change), "dbConnections[1].name: \"entry 1\" -> \"Архив\"");
    EXPECT_EQ(c.ConfigList().Keys(), (std::vector<std::int32_t>{5, 1}));
    const TDbConnectionSettings& renamed = c.GetDbSettings(1);
    EXPECT_EQ(renamed.Name(), "Архив");
    EXPECT_EQ(renamed.DatabaseID(), 10);
    EXPECT_EQ(renamed.UserName(), "user1");
    EXPECT_EQ(renamed.Password(), "pass1");
    EXPECT_EQ(renamed.ClientMode(), TClientMode::etWebPortal);
    EXPECT_EQ(renamed.Version(), 1);
}

// The expected error is given as the exception's kind and its message, which the test joins with a
// colon, as in "EConvertError: ...".
struct RefusedCase {
    const char* label;
    const char* path;
    TFieldValue value;
    const char* kind;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.label;
}

class RefusedSet : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSet, LeavesTheModelAsItWas) {
    const RefusedCase& c = GetParam();
    TRestServerConfiguration config;
    addEntries(config, {1});
    // Catches the common base class because the rows expect different exceptions: EConvertError
    // for a wrong value, EArgumentException for a path that can't be set.
    EXPECT_EQ(test::ErrorOf<Exception>([&] { SetField(config, ParseFieldPath(c.path), c.value); },
                                       test::KindAndMessage),
              std::string(c.kind) + ": " + c.message);
    // A fresh port is 0 and entry 1 has database ID 10, so these lines would show a refused value
    // that had been stored before the error was raised.
    EXPECT_EQ(config.ServerConnectionSettings().Port(), 0);
    EXPECT_EQ(config.GetDbSettings(1).DatabaseID(), 10);
    EXPECT_EQ(config.ConfigList().Keys(), std::vector<std::int32_t>{1});
}

// SetField doesn't convert: the text "7" is refused for a number, while ReadFieldText is what
// turns typed text into a value. The entry's ID and a whole entry are valid paths, so they are
// parsed first and refused only by SetField.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSet,
    ::testing::Values(
        RefusedCase{"port 70000", "connectionSettings.port", 70000, "EConvertError",
                    "connectionSettings.port: 70000 is not a port number (0 to 65535)"},
        RefusedCase{"text for a number", "dbConnections[1].databaseId", std::string("7"), "EConvertError",
                    "dbConnections[1].databaseId: expected a whole number"},
        RefusedCase{"missing entry", "dbConnections[2].databaseId", 7, "EArgumentException",
                    "There is no entry with ID 2 (dbConnections[2])"},
        RefusedCase{
            "the ID", "dbConnections[1].id", 2, "EArgumentException",
            "dbConnections[1].id: the ID of an entry can't be changed; remove the entry and add it again "
            "under the new ID"},
        RefusedCase{"a whole entry", "dbConnections[1]", 2, "EArgumentException",
                    "dbConnections[1] is an entry, not a field of one"}),
    test::NameFromLabel());

TEST(AddEntry, RefusesADuplicateOrNegativeId) {
    TRestServerConfiguration c;
    addEntries(c, {1});
    EXPECT_EQ(test::ErrorOf<EListError>([&] { AddEntry(c, entry(1, "again")); }),
              "Duplicates not allowed: there is an entry with ID 1 already");
    // Negative IDs are refused and 0, added below, is the lowest one accepted.
    EXPECT_THROW(AddEntry(c, entry(-1, "negative")), EArgumentException);
    EXPECT_EQ(c.GetDbSettings(1).Name(), "entry 1");
    const TFieldChange added = AddEntry(c, entry(0, "Нов"));
    EXPECT_EQ(ChangeText(added), "dbConnections[0]: added \"Нов\"");
    // The new entry comes first although it was added last, so the order of the keys must not be
    // taken for the order of adding.
    EXPECT_EQ(c.ConfigList().Keys(), (std::vector<std::int32_t>{0, 1}));
}

// After a removal the others are in the order they get when added again, in their entry order,
// to an empty table, and the saved file lists them in that order.
TEST(RemoveEntry, OthersKeepTheirValuesAndTheFileFollowsTheTable) {
    test::InstallTestKeys();
    TRestServerConfiguration c;
    addEntries(c, {6, 35, 22, 13}); // entry order 22, 35, 13, 6
    // An assertion that stops the test, since removing 35 from the middle proves something only if
    // it really stands there.
    ASSERT_EQ(c.ConfigList().Keys(), (std::vector<std::int32_t>{22, 35, 13, 6}));
    EXPECT_EQ(ChangeText(RemoveEntry(c, 35)), "dbConnections[35]: removed \"entry 35\"");
    EXPECT_THROW(RemoveEntry(c, 35), EArgumentException);
    // Holds what the table should look like after the removal. Only its keys are compared, so the
    // entries need no names.
    TDbSettingsTable fresh;
    for (std::int32_t id : {22, 13, 6}) {
        fresh.Add(id, entry(id, ""));
    }
    EXPECT_EQ(c.ConfigList().Keys(), fresh.Keys());
    EXPECT_EQ(c.ConfigList().Count(), 3u);

    TempFolder folder;
    c.SaveConfig((folder / "c.xml").string());
    const std::string saved = test::ReadFile(folder / "c.xml");
    std::vector<std::int32_t> written;
    // The blank before ID keeps out attributes whose names merely end in ID. The searched text is
    // 5 characters long, so at + 5 is the first digit, and stoi stops at the closing quote:
    // ID="22" gives 22.
    for (std::size_t at = saved.find(" ID=\""); at != std::string::npos; at = saved.find(" ID=\"", at + 1)) {
        written.push_back(std::stoi(saved.substr(at + 5)));
    }
    EXPECT_EQ(written, c.ConfigList().Keys());
    TRestServerConfiguration loaded;
    loaded.LoadConfiguration((folder / "c.xml").string());
    // Shows that the password of an entry that stayed survives being saved and read back after the
    // removal.
    EXPECT_EQ(loaded.GetDbSettings(13).Password(), "pass13");
    EXPECT_EQ(loaded.ConfigList().Count(), 3u);
}

struct CompareCase {
    const char* label;
    // A plain function pointer, so the lambdas in the table can't capture anything; they get the
    // second configuration and change it in place.
    void (*change)(TRestServerConfiguration& after);
    std::vector<std::string> changes;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.label;
}

class Compare : public ::testing::TestWithParam<CompareCase> {};

// Both sides start out equal, so each text in the result comes from the row's change. The texts
// are compared in order: the version comes before the server settings.
TEST_P(Compare, ListsWhatDiffers) {
    TRestServerConfiguration before, after;
    addEntries(before, {1, 2, 3});
    addEntries(after, {1, 2, 3});
    GetParam().change(after);
    std::vector<std::string> texts;
    for (const TFieldChange& change : CompareConfigurations(before, after)) {
        texts.push_back(ChangeText(change));
    }
    EXPECT_EQ(texts, GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Compare,
    ::testing::Values(CompareCase{"same", [](TRestServerConfiguration&) {}, {}},
                      CompareCase{"port and version",
                                  [](TRestServerConfiguration& c) {
                                      c.SetVersion(3);
                                      c.ServerConnectionSettings().SetPort(9443);
                                  },
                                  {"version: 0 -> 3", "connectionSettings.port: 0 -> 9443"}},
                      CompareCase{"password rotated",
                                  [](TRestServerConfiguration& c) { c.GetDbSettings(2).SetPassword("new"); },
                                  {"dbConnections[2].password: changed"}},
                      CompareCase{
                          "entry added and removed",
                          [](TRestServerConfiguration& c) {
                              // An entry found on one side only is reported as one line with its
                              // name, not field by field.
                              c.ConfigList().Remove(1);
                              c.ConfigList().Add(9, entry(9, "nine"));
                          },
                          {"dbConnections[1]: removed \"entry 1\"", "dbConnections[9]: added \"nine\""}},
                      CompareCase{"renamed",
                                  [](TRestServerConfiguration& c) {
                                      SetField(c, ParseFieldPath("dbConnections[3].name"),
                                               std::string("three"));
                                  },
                                  {"dbConnections[3].name: \"entry 3\" -> \"three\""}},
                      CompareCase{"reordered only",
                                  [](TRestServerConfiguration& c) {
                                      // The same entries added in another order enumerate in another order.
                                      c.ConfigList().Clear();
                                      // addEntries gives each ID the same values as before, so the
                                      // order is all that differs, and it is not reported.
                                      addEntries(c, {3, 1, 2});
                                  },
                                  {}}),
    test::NameFromLabel());

// A side whose protected values were not read takes no part in comparing them with one that read
// them; two sides that both didn't compare their stored texts.
TEST(Compare, ProtectedValuesOnlyWhenBothSidesReadThemOrNeither) {
    test::InstallTestKeys();
    TempFolder folder;
    TRestServerConfiguration written;
    addEntries(written, {1});
    written.SaveConfig((folder / "c.xml").string());
    TRestServerConfiguration unread;
    // Skip leaves the protected values unread, so this side has only their stored texts to
    // compare.
    unread.LoadConfiguration((folder / "c.xml").string(), {TProtectedValues::Skip});
    TRestServerConfiguration read;
    read.LoadConfiguration((folder / "c.xml").string());
    // A real difference from the file, which the comparison with the unread side must leave out
    // and the one with the written side must find.
    read.GetDbSettings(1).SetPassword("other");
    EXPECT_TRUE(CompareConfigurations(unread, read).empty());
    const std::vector<TFieldChange> cleared = CompareConfigurations(written, read);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_FALSE(cleared[0].storedText);
    EXPECT_EQ(ChangeText(cleared[0]), "dbConnections[1].password: changed");

    read.SaveConfig((folder / "d.xml").string());
    TRestServerConfiguration otherUnread;
    otherUnread.LoadConfiguration((folder / "d.xml").string(), {TProtectedValues::Skip});
    // Neither side has read the password, so the stored texts are compared. The change is marked
    // with storedText, and its message says that only these are known to differ.
    const std::vector<TFieldChange> stored = CompareConfigurations(unread, otherUnread);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].storedText);
    EXPECT_EQ(ChangeText(stored[0]), "dbConnections[1].password: changed (stored text differs)");
    EXPECT_FALSE(stored[0].before || stored[0].after);
    TRestServerConfiguration sameUnread;
    // Reads the same file a second time, so the stored texts are equal and nothing is reported.
    sameUnread.LoadConfiguration((folder / "c.xml").string(), {TProtectedValues::Skip});
    EXPECT_TRUE(CompareConfigurations(unread, sameUnread).empty());
}

} // namespace
} // namespace velto
