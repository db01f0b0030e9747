/*
 * Tests the search for protected values that a legacy file yields as noise. A table pins down
 * which text counts as unreadable; the other tests load one stored file with the right and with a
 * wrong pass phrase, or build a configuration by hand, and compare the field paths found with the
 * expected ones. The installed keys are shared state that loading depends on, so a test that swaps
 * them has to put them back.
 */
#include "config/checks/LegacyValues.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <set>

namespace velto {
namespace {

struct TextCase {
    const char* label;
    // A std::string, because the NUL case gives its length of 3 explicitly; a C string would end
    // after "a".
    std::string text;
    bool unreadable;
};

// GoogleTest finds this by argument type and prints the label for a parameter instead of its raw
// bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

class UnreadableText : public ::testing::TestWithParam<TextCase> {};

TEST_P(UnreadableText, ControlCharactersAndBrokenUtf8) {
    EXPECT_EQ(IsUnreadableText(GetParam().text), GetParam().unreadable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableText,
    ::testing::Values(TextCase{"empty", "", false}, TextCase{"Latin and digits", "Admin_01!", false},
                      TextCase{"Cyrillic", "Администратор", false}, TextCase{"blank", "a b", false},
                      TextCase{"tab", "a\tb", true}, TextCase{"NUL", std::string("a\0b", 3), true},
                      TextCase{"DEL", "a\x7F", true},
                      // Windows-1251 leaves 0x98 unassigned; decoding gives U+0098.
                      TextCase{"C1 control from byte 0x98", "a\xC2\x98", true},
                      TextCase{"no-break space", "a\xC2\xA0", false}, TextCase{"not UTF-8", "a\xFF", true}),
    test::NameFromLabel());

// The protected values of the configuration as (field path, value).
std::vector<std::pair<std::string, std::string>> protectedValues(const TRestServerConfiguration& c) {
    std::vector<std::pair<std::string, std::string>> values{
        {"connectionSettings.sslKeyPassword", c.ServerConnectionSettings().SSLKeyPassword()}};
    c.ConfigList().ForEach([&](std::int32_t id, const TDbConnectionSettings& e) {
        values.emplace_back(EntryFieldPath(id, "userName"), e.UserName());
        values.emplace_back(EntryFieldPath(id, "password"), e.Password());
    });
    return values;
}

// A set makes the comparisons independent of the order in which the places are listed.
std::set<std::string> paths(const std::vector<TValueLocation>& places) {
    std::set<std::string> result;
    for (const TValueLocation& place : places) {
        result.insert(place.FieldPath());
    }
    return result;
}

// A legacy file read with another pass phrase loads without an error (the form has no check),
// and the values that came out as control characters are the ones listed.
TEST(UnreadableLegacyValues, ListsTheValuesAWrongPassPhraseTurnedToNoise) {
    const std::string file = (test::SharedTestData() / "config" / "v1_legacy.xml").string();
    test::InstallTestKeys();
    TRestServerConfiguration right;
    right.LoadConfiguration(file);
    EXPECT_TRUE(UnreadableLegacyValues(right).empty());

    // Starts from the real key material and changes only the pass phrase, so nothing else can
    // explain a difference between the two loads.
    KeyMaterial wrong = LoadKeyFile(test::TestKeyFile());
    wrong.legacyPassPhrase.assign(55, 'x');
    InstallKeys(std::move(wrong));
    TRestServerConfiguration noise;
    noise.LoadConfiguration(file);
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // the wrong keys to later tests.
    test::InstallTestKeys();
    // Which values turn to noise isn't written down here: each loaded value is judged by
    // IsUnreadableText, and the search has to name the same ones.
    std::set<std::string> expected;
    for (const auto& [path, value] : protectedValues(noise)) {
        if (IsUnreadableText(value)) {
            expected.insert(path);
        }
    }
    // Without this, two empty sets would compare equal and the test would prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(paths(UnreadableLegacyValues(noise)), expected);
}

TEST(UnreadableLegacyValues, OnlyValuesOfALegacyFileCount) {
    TRestServerConfiguration c;
    // Both values hold a control character and only the versions differ: the entry at 3 is left
    // out, the server settings at 2 are below 3 and are listed.
    auto entry = std::make_unique<TDbConnectionSettings>(4, "e");
    entry->SetPassword("a\x01");
    entry->SetVersion(3); // read as an encrypted value: it is what was stored
    c.ConfigList().Add(4, std::move(entry));
    c.ServerConnectionSettings().SetSSLKeyPassword("b\x02");
    c.ServerConnectionSettings().SetVersion(2);
    EXPECT_EQ(paths(UnreadableLegacyValues(c)), std::set<std::string>{"connectionSettings.sslKeyPassword"});
}

TEST(UnreadableLegacyValues, MessageNamesPlacesAndCutsALongList) {
    EXPECT_EQ(
        UnreadableLegacyValuesMessage({{2, "password"}}),
        "The value of dbConnections[2].password decodes to unreadable text (control characters) from a file "
        "below version 3; the legacy pass phrase of the key file probably doesn't match this file");
    // One server value and two for each of three entries make 7 places; the message names the
    // first five and counts the other 2.
    std::vector<TValueLocation> many{{std::nullopt, "sslKeyPassword"}};
    for (std::int32_t id = 1; id <= 3; ++id) {
        many.push_back({id, "userName"});
        many.push_back({id, "password"});
    }
    EXPECT_TRUE(UnreadableLegacyValuesMessage(many).starts_with(
        "The values of connectionSettings.sslKeyPassword, dbConnections[1].userName, "
        "dbConnections[1].password, "
        "dbConnections[2].userName, dbConnections[2].password and 2 more decode to unreadable text"));
}

} // namespace
} // namespace velto
