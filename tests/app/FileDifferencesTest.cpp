// What the editor lists as the differences between a file on disk and the window's configuration.
#include "app/FileDifferences.h"
#include "QtTempFolder.h"
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace velto::test {
namespace {

// First line of the text whenever at least one difference is listed. The arrow in it gives the
// direction of the lines below: the file's value on the left, the window's value on the right.
const QString kHeader = QStringLiteral("На диска → в прозореца (това записва замяната):");
// Stands alone as the whole text when nothing differs, with no header before it and no line break
// in it.
const QString kSameValues =
    QStringLiteral("Стойностите във файла на диска и в прозореца са еднакви: файлът е "
                   "променен само по форма или е записан отново със същите стойности.");
// Ends with a line break, so the reason for the failed load starts on a line of its own.
const QString kNotLoadedForComparison =
    QStringLiteral("Файлът на диска не може да бъде зареден за сравнение.\n");

// The expected lines below are written against this sample: port 8888, host SRV01, entry 1 named
// Main with client mode 0, and entry 2 named Archive with client mode 1 and database ID 7. A
// change to any of these values needs the expectations changed with it.
std::string samplePath() {
    return (SharedTestData() / "config" / "example.xml").string();
}

class FileDifferencesTest : public ::testing::Test {
protected:
    // Runs once before the first test of each suite built on this fixture, so the keys are in
    // place before SetUp loads the sample.
    static void SetUpTestSuite() { InstallTestKeys(); }
    // Both sides start from the same file, so each listed difference comes from an edit that the
    // test itself makes.
    void SetUp() override {
        onDisk.LoadConfiguration(samplePath());
        inWindow.LoadConfiguration(samplePath());
    }

    // The lines after the header; fails when the header is missing.
    QStringList changeLines() const {
        // split returns at least one element even for an empty text, so removeFirst always has a
        // line to remove.
        QStringList lines = DifferencesText(onDisk, inWindow).split(QChar('\n'));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a list. On a missing header the test is marked failed and goes on.
        EXPECT_EQ(lines.value(0), kHeader);
        lines.removeFirst();
        return lines;
    }
    // No protected value of either side is in the text (a value of a character or two may be
    // found in any text).
    void expectNoSecretIn(const QString& text) const {
        // Both sides are searched because a change involves two values: the old one may leak from
        // the disk side and the new one from the window side. This also covers entries that exist
        // on one side only.
        for (const TRestServerConfiguration* config : {&onDisk, &inWindow}) {
            std::vector<std::string> values{config->ServerConnectionSettings().SSLKeyPassword()};
            // User names count as secrets here as well as passwords, which is why a changed user
            // name is expected as a bare notice without its values.
            config->ConfigList().ForEach([&](std::int32_t, const TDbConnectionSettings& entry) {
                values.push_back(entry.UserName());
                values.push_back(entry.Password());
            });
            for (const std::string& value : values) {
                // The size is in UTF-8 bytes, not letters: two Cyrillic letters take four bytes
                // and are still checked. Empty values have to be skipped, since contains finds an
                // empty string in any text.
                if (value.size() >= 3) {
                    EXPECT_FALSE(text.contains(QString::fromStdString(value)))
                        << "a value is shown: " << value;
                }
            }
        }
    }

    // Left side of the arrows. The edits of the parameterized cases don't touch it, so it keeps
    // the sample's values.
    TRestServerConfiguration onDisk;
    TRestServerConfiguration inWindow;
};

struct DifferenceCase {
    const char* name;
    std::function<void(TRestServerConfiguration&)> edit; // the window's edits
    // The full list after the header, in order; an extra or missing line fails the case.
    QStringList lines;
};

class DifferenceLinesTest : public FileDifferencesTest,
                            public ::testing::WithParamInterface<DifferenceCase> {};

TEST_P(DifferenceLinesTest, OneLinePerFieldAndNoSecret) {
    const auto& c = GetParam();
    c.edit(inWindow);
    EXPECT_EQ(changeLines(), c.lines);
    // Searches the complete text, header included, since changeLines has already cut the header
    // from its own copy.
    expectNoSecretIn(DifferencesText(onDisk, inWindow));
}

// The form of a line depends on the field. Text is quoted with inner quotes escaped, a number from
// a table is followed by its label or by a note that it is invalid, and a protected field says
// only that it changed. Entry fields are prefixed with the entry's name and ID; after a rename the
// prefix carries the window's name, so Main renamed to Нов is listed under Нов.
INSTANTIATE_TEST_SUITE_P(
    Cases, DifferenceLinesTest,
    ::testing::Values(
        DifferenceCase{"Port",
                       [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetPort(9443); },
                       {"Порт за връзка: 8888 → 9443"}},
        DifferenceCase{
            "Host",
            [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetHost("SRV02 \"нов\""); },
            {"Машина: \"SRV01\" → \"SRV02 \\\"нов\\\"\""}},
        DifferenceCase{"Flag",
                       [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetUseSSL(false); },
                       {"Използвай SSL: да → не"}},
        DifferenceCase{"TableValue",
                       [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetEventLogLevel(2); },
                       {"Ниво на журнала за събития: 1 (Предупреждения) → 2 (Грешки)"}},
        DifferenceCase{"ValueOutsideTheTable",
                       [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetAuthMode(9); },
                       {"Режим за вход: 2 (Стандартен потребител) → 9 (невалидна стойност)"}},
        DifferenceCase{
            "Password",
            [](TRestServerConfiguration& c) { c.GetDbSettings(2).SetPassword("Tajna-Parola-123"); },
            {"База „Archive“ (ID 2), Парола: стойността е променена"}},
        DifferenceCase{"KeyPassword",
                       [](TRestServerConfiguration& c) {
                           // A protected field of the server, not of an entry, so its line has no
                           // entry prefix but hides the value in the same way.
                           c.ServerConnectionSettings().SetSSLKeyPassword("Klyuch-Parola-456");
                       },
                       {"Парола за Key.pem: стойността е променена"}},
        DifferenceCase{
            "ClientMode",
            [](TRestServerConfiguration& c) { c.GetDbSettings(1).SetClientMode(TClientMode::etWebPortal); },
            {"База „Main“ (ID 1), Режим: 0 (Стандартен) → 1 (Портал)"}},
        DifferenceCase{
            "Renamed",
            [](TRestServerConfiguration& c) { SetField(c, ParseFieldPath("dbConnections[1].name"), "Нов"); },
            {"База „Нов“ (ID 1), Име: \"Main\" → \"Нов\""}},
        DifferenceCase{"AddedEntry",
                       [](TRestServerConfiguration& c) {
                           auto entry = std::make_unique<TDbConnectionSettings>(5, "Нова");
                           // Gives the added entry a secret of its own, so expectNoSecretIn has
                           // something to look for. The entry is still expected as one line, not
                           // one line per field.
                           entry->SetPassword("Nova-Parola-789");
                           c.ConfigList().Add(5, std::move(entry));
                       },
                       {"База „Нова“ (ID 5): само в прозореца (замяната ще я добави)"}},
        DifferenceCase{"RemovedEntry",
                       [](TRestServerConfiguration& c) { c.ConfigList().Remove(1); },
                       {"База „Main“ (ID 1): само на диска (замяната ще я премахне)"}},
        // Server fields first in the table's order, then the entries by ID.
        DifferenceCase{"SeveralInOrder",
                       [](TRestServerConfiguration& c) {
                           // The edits run roughly backwards, entry 2, entry 1, file port, host,
                           // while the expected lines run host, file port, entry 1, entry 2. The
                           // order therefore can't come from the order of editing.
                           c.GetDbSettings(2).SetUserName("Drug-Potrebitel");
                           c.ConfigList().Remove(1);
                           c.ServerConnectionSettings().SetFilePort(6101);
                           c.ServerConnectionSettings().SetHost("SRV09");
                       },
                       {"Машина: \"SRV01\" → \"SRV09\"", "Файлов порт: 5101 → 6101",
                        "База „Main“ (ID 1): само на диска (замяната ще я премахне)",
                        "База „Archive“ (ID 2), Потребител: стойността е променена"}}),
    test::NameFromLabel());

// Walks the field tables instead of a list written here, so a field added to them is tested
// without changing this test.
TEST_F(FileDifferencesTest, EveryFieldIsNamedAsTheWindowLabelsIt) {
    // Gives a value sure to differ from the current one: a flag is flipped, a text gets a suffix,
    // and a number becomes 0, or 1 if it was 0. Entry 2's client mode 1 thus becomes 0. The return
    // type is spelled out because the branches return bool, string and int.
    const auto otherValue = [](TFieldKind kind, const TFieldValue& now) -> TFieldValue {
        switch (kind) {
        case TFieldKind::Flag:
            return !std::get<bool>(now);
        case TFieldKind::Text:
        case TFieldKind::Protected:
            return std::get<std::string>(now) + "-друго";
        case TFieldKind::ClientMode:
            return std::get<std::int32_t>(now) == 0 ? 1 : 0;
        default:
            return std::get<std::int32_t>(now) == 0 ? 1 : 0; // fits every number kind and table
        }
    };
    std::vector<std::string> paths;
    for (const TServerField& field : ServerFields()) {
        paths.push_back(ServerFieldPath(field.name));
    }
    for (const TEntryField& field : EntryFields()) {
        if (field.name != "id") { // the ID is what entries are matched by
            paths.push_back(EntryFieldPath(2, field.name));
        }
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // A fresh configuration for each path keeps earlier edits out, so exactly one field
        // differs in each round.
        TRestServerConfiguration window;
        window.LoadConfiguration(samplePath());
        const TFieldPath field = ParseFieldPath(path);
        const TFieldValue now = field.server ? field.server->get(window.ServerConnectionSettings())
                                             : field.entry->get(window.GetDbSettings(2));
        // A refused value would leave both sides equal and make the later checks misleading, so
        // the test stops here.
        ASSERT_TRUE(SetField(window, field, otherValue(field.Kind(), now)));
        const QStringList lines = DifferencesText(onDisk, window).split(QChar('\n'));
        // The header and one difference. If the comparison missed the field, the text would be the
        // single line of kSameValues.
        ASSERT_EQ(lines.size(), 2) << DifferencesText(onDisk, window).toStdString();
        const QString line = lines[1];
        // A string_view need not end in a null character, so the length is passed along with the
        // data below.
        const std::string_view name = field.server ? field.server->name : field.entry->name;
        EXPECT_FALSE(line.contains(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))))
            << "named by the window's label, not the field's name: " << line.toStdString();
        // Comparing the two booleans tests both directions: a protected field must hide its value,
        // and any other field must not be reduced to the bare notice.
        EXPECT_EQ(line.endsWith(QStringLiteral(": стойността е променена")),
                  field.Kind() == TFieldKind::Protected)
            << line.toStdString();
    }
}

TEST_F(FileDifferencesTest, SameValuesSaySoAndTheFormatVersionIsNoDifference) {
    EXPECT_EQ(DifferencesText(onDisk, inWindow), kSameValues);
    // Set on one side only, after the sides were shown to be equal, so the version is the only
    // thing that could cause a difference.
    onDisk.SetVersion(1);
    EXPECT_EQ(DifferencesText(onDisk, inWindow), kSameValues);
}

TEST_F(FileDifferencesTest, ReadsTheFileWithTheInstalledKeys) {
    inWindow.ServerConnectionSettings().SetPort(9443);
    inWindow.GetDbSettings(1).SetPassword("Tajna-Parola-123");
    const QString path = QString::fromStdString(samplePath());
    const QString text = DifferencesWithFile(path, inWindow);
    // The file is read by DifferencesWithFile itself, while onDisk was loaded by the fixture. If
    // protected values were read differently there, untouched passwords would show up as extra
    // lines.
    EXPECT_EQ(text, QStringLiteral("Файл: ") + path + QChar('\n') + DifferencesText(onDisk, inWindow));
    // Pins the literal text too, since the check above would pass if both functions were wrong in
    // the same way.
    EXPECT_EQ(text, QStringLiteral("Файл: ") + path + QChar('\n') + kHeader +
                        QStringLiteral("\nПорт за връзка: 8888 → 9443\n"
                                       "База „Main“ (ID 1), Парола: стойността е променена"));
}

// A client mode that the load corrected is a difference: the file stores another number than the
// window writes.
struct CorrectionCase {
    const char* name;
    std::function<void(TRestServerConfiguration&)> edit;
    // Lines after the file's name and the header, which the test checks separately.
    QStringList lines;
};

class CorrectedClientModeTest : public FileDifferencesTest,
                                public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(CorrectedClientModeTest, ShowsTheStoredNumber) {
    const auto& c = GetParam();
    QtTempFolder dir;
    QByteArray xml = QByteArray::fromStdString(ReadFile(samplePath()));
    // Entry 1 stores 5; entry 2 stores 7 in place of its 1.
    xml.replace("<clientMode>0</clientMode>", "<clientMode>5</clientMode>");
    // QByteArray::replace changes every match, but neither new value matches the other pattern, so
    // each entry ends up with its own number. The window is still loaded from the unchanged sample
    // and holds modes 0 and 1.
    xml.replace("<clientMode>1</clientMode>", "<clientMode>7</clientMode>");
    const QString path = dir.filePath(QStringLiteral("RestServerConfig.xml"));
    WriteFile(path.toStdString(), xml.toStdString());
    c.edit(inWindow);
    const QStringList lines = DifferencesWithFile(path, inWindow).split(QChar('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("Файл: ") + path);
    EXPECT_EQ(lines.value(1), kHeader);
    // value and mid accept positions past the end, so a text that is too short fails these checks
    // instead of crashing.
    EXPECT_EQ(lines.mid(2), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorrectedClientModeTest,
    ::testing::Values(
        CorrectionCase{
            "WindowWritesTheCorrection",
            [](TRestServerConfiguration& c) { c.GetDbSettings(2).SetClientMode(TClientMode::etWebModule); },
            {"База „Main“ (ID 1), Режим: 5 (невалидна стойност) → 0 (Стандартен)",
             "База „Archive“ (ID 2), Режим: 7 (невалидна стойност) → 0 (Стандартен)"}},
        CorrectionCase{"WindowChoseAnotherMode",
                       [](TRestServerConfiguration& c) {
                           c.GetDbSettings(1).SetClientMode(TClientMode::etWebPortal);
                           // The 7 in the expected database ID line is the sample's ID, unrelated
                           // to the stored mode 7. Entry 2's mode isn't edited, so the window's
                           // side of its mode line is the sample's 1.
                           c.GetDbSettings(2).SetDatabaseID(70);
                       },
                       {"База „Main“ (ID 1), Режим: 5 (невалидна стойност) → 1 (Портал)",
                        "База „Archive“ (ID 2), Идентификатор на базата: 7 → 70",
                        "База „Archive“ (ID 2), Режим: 7 (невалидна стойност) → 1 (Портал)"}},
        CorrectionCase{"EntryNotInTheWindow",
                       [](TRestServerConfiguration& c) { c.ConfigList().Remove(1); },
                       {"База „Main“ (ID 1): само на диска (замяната ще я премахне)",
                        "База „Archive“ (ID 2), Режим: 7 (невалидна стойност) → 1 (Портал)"}}),
    test::NameFromLabel());

struct UnloadableCase {
    const char* name;
    QByteArray content; // empty: no file at all
    // Only a prefix is compared. The first case stops at the opening bracket, so the details after
    // it may vary.
    QString reason;     // how the reason begins
};

class UnloadableFileTest : public FileDifferencesTest,
                           public ::testing::WithParamInterface<UnloadableCase> {};

TEST_P(UnloadableFileTest, SaysWhyInsteadOfDifferences) {
    const auto& c = GetParam();
    QtTempFolder dir;
    const QString path = dir.filePath(QStringLiteral("RestServerConfig.xml"));
    if (!c.content.isEmpty()) {
        // The file object lives only inside this block; its destructor flushes and closes the file
        // before DifferencesWithFile opens the path.
        QFile file(path);
        // Without this stop, a file that couldn't be created would be tested as a missing one and
        // give a different reason.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
    }
    const QString text = DifferencesWithFile(path, inWindow);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Файл: ") + path + QChar('\n') + kNotLoadedForComparison + c.reason))
        << text.toStdString();
}

// The first content is a root element that is opened but not closed. It is 37 characters long,
// which matches the column in the expected reason. The second is well-formed XML and fails only
// because two entries share ID 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnloadableFileTest,
    ::testing::Values(UnloadableCase{"NotWellFormed", "<RestServerConfiguration Version=\"3\">",
                                     QStringLiteral("Файлът не е валиден XML: ред 1, колона 37 (")},
                      UnloadableCase{"DuplicateId",
                                     "<RestServerConfiguration Version=\"3\"><DbConnections>"
                                     "<DbConnectionSettings ID=\"1\" name=\"A\"/>"
                                     "<DbConnectionSettings ID=\"1\" name=\"B\"/>"
                                     "</DbConnections></RestServerConfiguration>",
                                     QStringLiteral("Файлът съдържа повтарящ се идентификатор на база.")}),
    test::NameFromLabel());

} // namespace
} // namespace velto::test
