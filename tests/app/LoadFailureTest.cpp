// Why a file did not load, as the editor says it: its own Bulgarian for every kind of failure, with
// the file's names (elements, attributes, encodings) quoted as they are and the path shown.
#include "app/LoadFailure.h"
#include "EnglishWords.h"
#include "config/files/SafeFile.h"
#include "config/model/ConfigurationData.h"
#include "config/xml/LoadFault.h"
#include "config/xml/XmlParseError.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#ifndef _WIN32
#include "support/SocketFile.h"
#endif

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace velto::test {
namespace {

// The reasons that the files below give, other than the not-well-formed ones.
const std::string kRoot = "<RestServerConfiguration Version=\"3\">";
const std::string kEnd = "</RestServerConfiguration>";

// The root's start tag is 37 characters long, so the content begins at column 38, and the columns
// in the table below follow from that. For "<!x>" the parser stops at the x, which is column 40;
// for "<host a=b/>" it stops at the b, column 46. Changing kRoot shifts them.
std::string inRoot(const std::string& content) {
    return kRoot + content + kEnd;
}

// What is left in Latin letters: the format's name stays as Bulgarian writes it too.
QStringList englishBesidesXml(const QString& text) {
    // Callers expect an empty list, so a failed check prints the very words left in English.
    QStringList english = EnglishWords(text);
    // Removes whole entries that equal "XML" exactly; a longer word containing it stays in the
    // list.
    english.removeAll(QStringLiteral("XML"));
    return english;
}

// The expected reason is the entire sentence, not a part of it, so a change in wording, line,
// column or quoted name shows up here.
struct ReasonCase {
    // Names the case in the test report through NameFromLabel().
    const char* label;
    std::optional<std::string> content; // nothing: no file at the path
    const char* reason;                 // "%1" stands for the file's path
};

const ReasonCase kReasons[] = {
    // Where the parser stopped, with why.
    {"EndTagOfAnotherElement", kRoot + "\n<DbConnections></DbConnection>" + kEnd,
     "Файлът не е валиден XML: ред 2, колона 18 (затварящият таг не съответства на отварящия)."},
    {"UnknownTag", inRoot("<!x>"),
     "Файлът не е валиден XML: ред 1, колона 40 (след знака „<“ няма познат вид таг)."},
    {"BrokenDeclaration", "<?xml version=\"1.0\"" + inRoot(""),
     "Файлът не е валиден XML: ред 1, колона 82 (грешка в инструкция за обработка или в декларацията в "
     "началото на "
     "файла)."},
    {"UnclosedComment", inRoot("<!-- no end"),
     "Файлът не е валиден XML: ред 1, колона 42 (грешка в коментар)."},
    {"UnclosedCdata", inRoot("<![CDATA[no end"),
     "Файлът не е валиден XML: ред 1, колона 47 (грешка в раздел с буквален текст)."},
    {"UnclosedDoctype", "<!DOCTYPE RestServerConfiguration [" + inRoot(""),
     "Файлът не е валиден XML: ред 1, колона 36 (грешка в декларацията за тип на документа)."},
    {"BrokenStartTag", inRoot("<host#/>"),
     "Файлът не е валиден XML: ред 1, колона 44 (грешка в отварящ таг)."},
    {"UnquotedAttribute", inRoot("<host a=b/>"),
     "Файлът не е валиден XML: ред 1, колона 46 (грешка в атрибут)."},
    {"BrokenEndTag", inRoot("<host></host x>"),
     "Файлът не е валиден XML: ред 1, колона 51 (грешка в затварящ таг)."},
    // Well-formed for the parser, not for XML.
    {"NoElement", "<!-- nothing else -->", "Файлът не е валиден XML: в него няма нито един елемент."},
    {"SecondRoot", inRoot("") + "<RestServerConfiguration/>",
     "Файлът не е валиден XML: основният елемент не е единствен на най-горно ниво."},
    {"DoctypeAfterRoot", inRoot("") + "<!DOCTYPE RestServerConfiguration>",
     "Файлът не е валиден XML: декларацията за тип на документа е след основния елемент."},
    {"TwoDoctypes", "<!DOCTYPE a><!DOCTYPE b>" + inRoot(""),
     "Файлът не е валиден XML: декларацията за тип на документа се среща повече от веднъж."},
    {"TextAfterRoot", inRoot("") + "junk", "Файлът не е валиден XML: извън основния елемент има текст."},
    {"DashesInCommentBeforeRoot", "<!-- a--b -->" + inRoot(""),
     "Файлът не е валиден XML: коментар извън основния елемент съдържа „--“."},
    {"ControlCharacterInText", inRoot("<ConnectionSettings><host>a\x01</host></ConnectionSettings>"),
     "Файлът не е валиден XML: недопустим знак в елемента „host“."},
    {"ControlCharacterInDoctype", "<!DOCTYPE a\x01>" + inRoot(""),
     "Файлът не е валиден XML: недопустим знак в декларацията за тип на документа."},
    {"ControlCharacterInTopLevelInstruction", "<?hint a\x01?>" + inRoot(""),
     "Файлът не е валиден XML: недопустим знак извън елементите на документа."},
    {"UndefinedEntity", inRoot("<ConnectionSettings><host>&nbsp;</host></ConnectionSettings>"),
     "Файлът не е валиден XML: препратка към недефиниран обект в елемента „host“."},
    {"ReferenceToNoCharacter",
     inRoot("<DbConnections><DbConnectionSettings ID=\"1\" name=\"&#0;\"/></DbConnections>"),
     "Файлът не е валиден XML: препратка към недопустим или грешно записан знак в атрибута „name“ на "
     "елемента "
     "„DbConnectionSettings“."},
    {"CdataEndInText", inRoot("<ConnectionSettings><host>a]]>b</host></ConnectionSettings>"),
     "Файлът не е валиден XML: поредицата „]]>“ в текста на елемента „host“."},
    {"DashesInComment", inRoot("<ConnectionSettings><!-- a -- b --></ConnectionSettings>"),
     "Файлът не е валиден XML: коментар в елемента „ConnectionSettings“ съдържа „--“."},
    {"LessThanInAttribute",
     inRoot("<DbConnections><DbConnectionSettings ID=\"1\" name=\"a<b\"/></DbConnections>"),
     "Файлът не е валиден XML: знак „<“ в атрибута „name“ на елемента „DbConnectionSettings“."},
    {"RepeatedAttribute",
     inRoot("<DbConnections><DbConnectionSettings ID=\"1\" ID=\"2\" name=\"a\"/></DbConnections>"),
     "Файлът не е валиден XML: атрибутът „ID“ се повтаря в елемента „DbConnectionSettings“."},
    // Encodings.
    {"UnknownEncoding", "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?>" + inRoot(""),
     "Кодировката „x-no-such-code“, посочена в началото на файла, не се поддържа."},
    // Well-formed, but not a configuration.
    {"OtherRoot", "<Settings/>",
     "Файлът не е конфигурационен: в него няма елемент „RestServerConfiguration“."},
    {"ValueHoldsAnElement", inRoot("<ConnectionSettings><host><b/></host></ConnectionSettings>"),
     "Елементът „host“ трябва да съдържа само текст."},
    {"NegativeEntryId", inRoot("<DbConnections><DbConnectionSettings ID=\"-1\" name=\"a\"/></DbConnections>"),
     "Атрибутът „ID“ на елемент „DbConnectionSettings“ трябва да е цяло число, 0 или по-голямо."},
    {"MissingName", inRoot("<DbConnections><DbConnectionSettings ID=\"1\"/></DbConnections>"),
     "В описанието на база липсва задължителен атрибут („ID“ или „name“)."},
    {"RepeatedEntryId",
     inRoot("<DbConnections><DbConnectionSettings ID=\"1\" name=\"a\"/><DbConnectionSettings ID=\"1\" "
            "name=\"b\"/></DbConnections>"),
     "Файлът съдържа повтарящ се идентификатор на база."},
    {"DamagedLegacyValue",
     "<RestServerConfiguration Version=\"2\"><DbConnections><DbConnectionSettings ID=\"4\" "
     "name=\"e\"><password>x</password></DbConnectionSettings></DbConnections>" +
         kEnd,
     "Стойността „Парола“ на базата с идентификатор 4 е от старата версия на файла и не може да бъде "
     "декодирана."},
    {"DamagedLegacyValueOfTheServer",
     "<RestServerConfiguration Version=\"2\"><ConnectionSettings><SSLKeyPassword>x</SSLKeyPassword>"
     "</ConnectionSettings>" +
         kEnd,
     "Стойността „Парола за Key.pem“ на параметрите за връзка е от старата версия на файла и не може да бъде "
     "декодирана."},
    // The path itself.
    {"NoFile", std::nullopt, "Файлът „%1“ не съществува."},
};

class LoadFailureReasonTest : public ::testing::TestWithParam<ReasonCase> {
protected:
    // Runs once, before the first case, so that the keys are in place for every file the cases
    // load.
    static void SetUpTestSuite() { InstallTestKeys(); }
};

// The reason for a file that fails to load at `path`; empty if it loads.
QString reasonFor(const std::string& path) {
    // The error is caught by its common base, as LoadFailureReason() takes it, so the wording has
    // to come from the actual type and what it carries.
    try {
        // A new configuration for each call, so nothing from an earlier load can affect the
        // result.
        TRestServerConfiguration configuration;
        configuration.LoadConfiguration(path, TLoadOptions{});
    } catch (const std::exception& error) {
        return LoadFailureReason(error);
    }
    // No case expects an empty reason, so a file that loads although it should not fails the
    // comparison.
    return {};
}

TEST_P(LoadFailureReasonTest, IsBulgarianWithTheFilesOwnNames) {
    const ReasonCase& c = GetParam();
    // The folder is made for this case alone, which is why the table can hold only "%1" in place
    // of the path.
    TempFolder folder;
    const std::string path = (folder / "RestServerConfig.xml").string();
    // Without content nothing is written, and the path then names a file that does not exist. An
    // empty string would be different: it would create an empty file.
    if (c.content) {
        WriteFile(path, *c.content);
    }
    const QString reason = reasonFor(path);
    // Rows without "%1" pass through replace() unchanged. The path is expected with the platform's
    // separators, so backslashes on Windows.
    EXPECT_EQ(reason, QString::fromUtf8(c.reason).replace(
                          QStringLiteral("%1"), QDir::toNativeSeparators(QString::fromStdString(path))));
    // Catches English that slipped into the sentence, even if the same words were also copied into
    // the table.
    EXPECT_EQ(englishBesidesXml(reason), QStringList()) << reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, LoadFailureReasonTest, ::testing::ValuesIn(kReasons), NameFromLabel());

#ifndef _WIN32
// A socket exists in the folder but cannot be opened like a file, even by root, for whom taking
// away the read permission would have no effect.
TEST(LoadFailureReason, FileThatCannotBeOpenedGivesTheSystemsReasonInBulgarian) {
    TempFolder folder;
    const std::string path = (folder / "socket.xml").string();
    // Kept in a named variable so that it lasts until the load has been tried.
    const SocketFile socket(path);
    const QString reason = reasonFor(path);
    // Only the beginning is fixed, as the rest depends on the error the system reports; the next
    // check still requires that rest to be free of English.
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Конфигурационният файл „%1“ не може да бъде отворен: ")
                                      .arg(QString::fromStdString(path))))
        << reason.toStdString();
    // This sentence does not mention XML, so the stricter check without the exception applies.
    EXPECT_EQ(EnglishWords(reason), QStringList()) << reason.toStdString();
}
#endif

// Every status the parser can stop with has a reason of its own, also those no file above reaches.
TEST(LoadFailureReason, EveryParseStatusHasItsOwnBulgarianReason) {
    using S = TXmlParseStatus;
    // Listed by hand, so a status added to TXmlParseStatus is covered here only once it is added
    // to the list as well.
    const S statuses[] = {S::FileNotFound,     S::InputOutput,        S::OutOfMemory,
                          S::Internal,         S::UnrecognizedTag,    S::BadProcessingInstruction,
                          S::BadComment,       S::BadCdata,           S::BadDoctype,
                          S::BadText,          S::BadStartElement,    S::BadAttribute,
                          S::BadEndElement,    S::EndElementMismatch, S::AppendInvalidRoot,
                          S::NoDocumentElement};
    // Collects the sentences seen so far, to find two statuses that share one.
    QSet<QString> reasons;
    for (const S status : statuses) {
        EXmlParseError error("the parser's own words", status, 7, true);
        error.SetPositionInFile({3, 5});
        const QString reason = LoadFailureReason(error);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Файлът не е валиден XML: ред 3, колона 5 (")))
            << reason.toStdString();
        // All sentences begin with the same place, so two can differ only in the reason between
        // the brackets.
        EXPECT_FALSE(reasons.contains(reason)) << reason.toStdString();
        EXPECT_EQ(englishBesidesXml(reason), QStringList()) << reason.toStdString();
        reasons.insert(reason);
    }
}

// A file converted from another encoding is read as Unicode text: the place is a byte of that.
TEST(LoadFailureReason, ParseErrorInConvertedTextGivesTheOffset) {
    // No position in the file is set and the last argument is false, unlike in the test above, so
    // the reason falls back to the offset: byte 42 of the converted text.
    const QString reason =
        LoadFailureReason(EXmlParseError("the parser's own words", TXmlParseStatus::BadComment, 42, false));
    EXPECT_EQ(reason,
              QStringLiteral(
                  "Файлът не е валиден XML: байт 42 от текста му, превърнат в Уникод (грешка в коментар)."));
}

// Faults that the files above can't show everywhere: converters here replace what they can't read,
// and root reads any file.
TEST(LoadFailureReason, FaultsWithoutAFileAreWordedFromTheirValues) {
    // The error is built directly from its fault. The English message goes in as well, but the
    // expected sentence takes only the encoding's name from the values.
    EXPECT_EQ(LoadFailureReason(
                  TLoadFaultError<EXmlError>("The file is not valid in its declared encoding",
                                             EncodingFault(TLoadFaultCode::InvalidInEncoding, "US-ASCII"))),
              QStringLiteral("Файлът съдържа байтове, които не са допустими в посочената в началото му "
                             "кодировка „US-ASCII“."));
    // Nothing is opened at this path; it only has to appear in the sentence.
    const std::string path = "/srv/velto/RestServerConfig.xml";
    // The platform's own code for denied access is used, so the same Bulgarian words are expected
    // on every system.
    EXPECT_EQ(LoadFailureReason(TLoadFaultError<Exception>(
                  "Cannot open", FileFault(TLoadFaultCode::OpenFailed, path, platform::kAccessDenied))),
              QStringLiteral("Конфигурационният файл „%1“ не може да бъде отворен: нямате права за достъп.")
                  .arg(QDir::toNativeSeparators(QString::fromStdString(path))));
}

// Failures that carry no code of their own still get the editor's words, never their English.
TEST(LoadFailureReason, OtherFailuresAreWordedByTheirKind) {
    // These values travel inside the exception. With reading set, the expected sentence says that
    // the file cannot be read, and the file and the error fill in the rest.
    TFileFailure read;
    read.reading = true;
    read.file = "/srv/velto/RestServerConfig.xml";
    read.error = platform::kAccessDenied;
    // Each case throws from a function, so that the loop below catches the exception with its full
    // type. The cases go from the one that carries the most detail to a plain Exception, for which
    // only a general sentence is left.
    const struct {
        const char* label;
        std::function<void()> fail;
        const char* reason;
    } cases[] = {
        {"file failure", [&] { throw EFileFailure("Cannot read the file", read); },
         "Файлът „/srv/velto/RestServerConfig.xml“ не може да бъде прочетен: нямате права за достъп."},
        {"other read failure", [] { throw EInOutError("Cannot read the file"); },
         "Файлът не може да бъде прочетен."},
        {"other XML failure", [] { throw EXmlError("Something else"); }, "Файлът не е валиден XML."},
        {"other argument", [] { throw EArgumentException("Something else"); },
         "Файлът има невалидно съдържание."},
        {"anything else", [] { throw Exception("Unable to decode string!"); },
         "Файлът не може да бъде зареден поради неочаквана грешка."},
    };
    for (const auto& c : cases) {
        try {
            c.fail();
            // Ends the whole test, not just this case, because FAIL() returns from the function.
            FAIL() << c.label << ": nothing thrown";
        } catch (const std::exception& error) {
            const QString reason = LoadFailureReason(error);
            // Converting the whole sentence works because the only slashes in these texts are
            // those of the path.
            EXPECT_EQ(reason, QDir::toNativeSeparators(QString::fromUtf8(c.reason))) << c.label;
            EXPECT_EQ(englishBesidesXml(reason), QStringList()) << c.label;
        }
    }
}

} // namespace
} // namespace velto::test
