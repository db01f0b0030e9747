/*
 * Checks how a field is named, read and shown: ParseFieldPath turns a path into a field of one of
 * the two tables, ReadFieldText turns typed text into a value of the field's kind, and
 * CheckFieldValue and FieldValueText check and print such values. The choice tables supply the IDs
 * and names that the reading accepts. Errors repeat the path or text they were given, so the
 * tables here compare messages as well as results.
 */
#include "config/model/ConfigFields.h"
#include "protection/Errors.h"
#include "support/ErrorOf.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velto {
namespace {

// Every field of both tables is found again from the path it is named by.
TEST(FieldPaths, EveryFieldRoundTripsThroughItsPath) {
    for (const TServerField& field : ServerFields()) {
        const TFieldPath parsed = ParseFieldPath(ServerFieldPath(field.name));
        // Compares addresses: a parsed path points into the table itself, so ServerFields() has to
        // give the same objects at each call.
        EXPECT_EQ(parsed.server, &field);
        EXPECT_EQ(parsed.Text(), "connectionSettings." + std::string(field.name));
        EXPECT_EQ(parsed.Kind(), field.kind);
    }
    for (const TEntryField& field : EntryFields()) {
        // The greatest 32-bit ID; the BadFieldPath table has the next number, 2147483648, as
        // refused.
        const TFieldPath parsed = ParseFieldPath(EntryFieldPath(2147483647, field.name));
        EXPECT_EQ(parsed.entry, &field);
        EXPECT_EQ(parsed.entryId, 2147483647);
        EXPECT_EQ(parsed.Text(), "dbConnections[2147483647]." + std::string(field.name));
    }
    const TFieldPath entry = ParseFieldPath("dbConnections[0]");
    EXPECT_EQ(entry.entryId, 0);
    // The null field is what tells a path to a whole entry from one to a field. The ID can't,
    // since 0 is a valid one.
    EXPECT_EQ(entry.entry, nullptr);
    EXPECT_EQ(entry.Text(), "dbConnections[0]");
}

struct BadPath {
    const char* path;
    const char* message; // the start of it
};

void PrintTo(const BadPath& c, std::ostream* os) {
    *os << c.path;
}

class BadFieldPath : public ::testing::TestWithParam<BadPath> {};

TEST_P(BadFieldPath, IsRefusedNamingTheText) {
    const std::string error = test::ErrorOf<EArgumentException>([&] { ParseFieldPath(GetParam().path); });
    // Only the start is compared, so rows can leave out the list of fields that follows and would
    // change with the tables.
    EXPECT_TRUE(error.starts_with(GetParam().message)) << error;
}

// Field names are matched with their case, so Port is unknown while port exists. A missing closing
// bracket is reported as an invalid ID, because no ID can be cut out of the text.
INSTANTIATE_TEST_SUITE_P(
    Table, BadFieldPath,
    ::testing::Values(
        BadPath{"connectionSettings.Port", "Unknown field \"connectionSettings.Port\"; the fields are "
                                           "connectionSettings.{host,port,"},
        BadPath{"connectionSettings.", "Unknown field \"connectionSettings.\""},
        BadPath{"port", "Unknown field \"port\""},
        BadPath{"dbConnections[1].bogus", "Unknown field \"dbConnections[1].bogus\""},
        BadPath{"dbConnections[1]password", "Unknown field \"dbConnections[1]password\""},
        BadPath{"dbConnections[x].password", "Invalid entry ID in \"dbConnections[x].password\""},
        BadPath{"dbConnections[-1].name", "Invalid entry ID in \"dbConnections[-1].name\""},
        BadPath{"dbConnections[2147483648].name", "Invalid entry ID"},
        BadPath{"dbConnections[1.name", "Invalid entry ID"}),
    test::NameFromMember(&BadPath::path));

struct TextCase {
    const char* label;
    TFieldKind kind;
    std::string text;
    // An empty value expects an error, so a row that expects empty text has to hold an empty
    // string, as the last row of the table does.
    std::optional<TFieldValue> value; // nothing: refused with the message
    std::string message;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

class FieldText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FieldText, ReadsOrRefusesWithThePath) {
    const TextCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(ReadFieldText(c.kind, c.text, "f"), *c.value);
        return;
    }
    // The path is handed in as "f", and each message has to begin with it.
    EXPECT_EQ(test::ErrorOf<EConvertError>([&] { ReadFieldText(c.kind, c.text, "f"); }), "f: " + c.message);
}

// The list of choices as messages show it, used by the two rows that refuse a level.
const std::string kLevels = "0 (Информация), 1 (Предупреждения), 2 (Грешки)";

// Numbers pass two checks: 65536 is a whole number but no port, while -2147483649 is one below the
// 32-bit range. Choices are accepted by ID or by exact name, so "Грешки" gives 2 and the same word
// in lower case is refused. Flags ignore case, and text keeps its blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldText,
    ::testing::Values(
        TextCase{"port 0", TFieldKind::Port, "0", 0, ""},
        TextCase{"port 65535", TFieldKind::Port, "65535", 65535, ""},
        TextCase{"port 65536", TFieldKind::Port, "65536", {}, "65536 is not a port number (0 to 65535)"},
        TextCase{"port 70000", TFieldKind::Port, "70000", {}, "70000 is not a port number (0 to 65535)"},
        TextCase{"port -1", TFieldKind::Port, "-1", {}, "-1 is not a port number (0 to 65535)"},
        // The file's integer forms (hexadecimal, leading blanks) are not what a user types.
        TextCase{"port in hex", TFieldKind::Port, "0x10", {}, "\"0x10\" is not a whole number"},
        TextCase{"port with a blank", TFieldKind::Port, " 80", {}, "\" 80\" is not a whole number"},
        TextCase{
            "integer below the range", TFieldKind::Integer, "-2147483649", {}, "-2147483649 is out of range"},
        TextCase{"negative integer", TFieldKind::Integer, "-5", -5, ""},
        TextCase{"flag true", TFieldKind::Flag, "TRUE", true, ""},
        TextCase{"flag 0", TFieldKind::Flag, "0", false, ""},
        TextCase{"flag yes", TFieldKind::Flag, "yes", {}, "\"yes\" is not true, false, 1 or 0"},
        TextCase{"level by name", TFieldKind::EventLogLevel, "Грешки", 2, ""},
        TextCase{"level by id", TFieldKind::EventLogLevel, "1", 1, ""},
        TextCase{"level outside the table", TFieldKind::EventLogLevel, "3", {}, "3 is not one of " + kLevels},
        TextCase{"level by a wrong name",
                 TFieldKind::EventLogLevel,
                 "грешки",
                 {},
                 "\"грешки\" is not a whole number or a name of " + kLevels},
        TextCase{"auth mode by name", TFieldKind::AuthMode, "Смесен режим на достъп", 3, ""},
        TextCase{"client mode by name", TFieldKind::ClientMode, "Портал", 1, ""},
        TextCase{
            "client mode 2", TFieldKind::ClientMode, "2", {}, "2 is not one of 0 (Стандартен), 1 (Портал)"},
        TextCase{"text as it is", TFieldKind::Text, "  a b ", std::string("  a b "), ""},
        TextCase{"protected as it is", TFieldKind::Protected, "", std::string(), ""}),
    test::NameFromLabel());

TEST(FieldValues, WrongTypeIsRefused) {
    EXPECT_THROW(CheckFieldValue(TFieldKind::Port, std::string("80"), "f"), EConvertError);
    // The type has to fit as it is: the number 1 is no flag here, although the typed text "1" is
    // read as true.
    EXPECT_THROW(CheckFieldValue(TFieldKind::Flag, 1, "f"), EConvertError);
    EXPECT_THROW(CheckFieldValue(TFieldKind::Text, true, "f"), EConvertError);
    EXPECT_NO_THROW(CheckFieldValue(TFieldKind::AuthMode, 0, "f"));
}

TEST(FieldValues, TextForMessagesQuotesAndEscapes) {
    EXPECT_EQ(FieldValueText(-7), "-7");
    EXPECT_EQ(FieldValueText(false), "false");
    EXPECT_EQ(FieldValueText(std::string("C:\\Logs\\\"a\"\n\t\x01 Ж")), R"("C:\\Logs\\\"a\"\n\t\u0001 Ж")");
}

TEST(ChoiceTables, IdsAreTheEditorsAndNamesAreDistinct) {
    for (const std::span<const TChoice> table :
         {std::span<const TChoice>(EventLogLevelChoices), std::span<const TChoice>(AuthModeChoices),
          std::span<const TChoice>(ClientModeChoices)}) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            // An ID equals its position in the table, so inserting or moving a choice would change
            // the meaning of stored numbers.
            EXPECT_EQ(table[i].id, static_cast<std::int32_t>(i));
            // The search by name has to lead back to the same row; if two rows shared a name, one
            // of them would get the other's ID.
            EXPECT_EQ(FindChoice(table, table[i].name)->id, table[i].id);
        }
    }
    EXPECT_EQ(FindChoice(AuthModeChoices, 4), std::nullopt);
}

} // namespace
} // namespace velto
