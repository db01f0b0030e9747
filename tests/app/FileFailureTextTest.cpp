// Every reason the editor gives for a failed save or read is its own Bulgarian text: besides the
// paths and names it quotes and the numbers, no word of it is left in English.
#include "app/FileFailureText.h"
#include "EnglishWords.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto {
namespace {

// Both paths lie in one folder, yet neither contains the other: the lock's name starts with a dot
// and ends in .lock, the file's ends in .bak. A text that quotes the wrong one of the two
// therefore fails the path check.
const std::string kFile = "/srv/velto/conf/RestServerConfig.xml.bak";
const std::string kLock = "/srv/velto/conf/.RestServerConfig.xml.lock";

using test::EnglishWords;

// One row of the table. The name becomes the suffix of a gtest name, so it must be unique and hold
// just letters, digits or underscores.
struct FailureCase {
    const char* name;
    TFileFailure failure;
    const char* names; // a value of the failure that the text must show ("" for none)
};

// Fills the owner, group, lock path and seconds whatever the code is, so a row states what differs
// and the wording itself picks the fields it needs. The rows rely on these values: Locked looks
// for the 30 and OwnerNotKept for velto (998).
TFileFailure failure(TFileFailureCode code, bool reading = false, platform::TError error = 0,
                     platform::TFileKind kind = platform::TFileKind::Other) {
    TFileFailure f;
    f.code = code;
    f.reading = reading;
    f.file = kFile;
    f.error = error;
    f.kind = kind;
    f.owner = "velto (998)";
    f.group = "velto (998)";
    f.lockFile = kLock;
    f.seconds = 30;
    return f;
}

using C = TFileFailureCode;
using K = platform::TFileKind;

// System rows vary the error number, NotRegular rows the kind. The 9999 stands outside the errors
// with a wording, so its text has to show the number itself.
const FailureCase kCases[] = {
    {"MissingFolder", failure(C::System, false, platform::kNoSuchFile), ""},
    {"ReadMissing", failure(C::System, true, platform::kNoSuchFile), ""},
    {"AccessDenied", failure(C::System, false, platform::kAccessDenied), ""},
    {"NotPermitted", failure(C::System, false, platform::kNotPermitted), ""},
    {"NoSpace", failure(C::System, false, platform::kNoSpace), ""},
    {"ReadOnlyDisk", failure(C::System, false, platform::kReadOnlyFileSystem), ""},
    {"IsAFolder", failure(C::System, false, platform::kIsAFolder), ""},
    {"NotAFolder", failure(C::System, true, platform::kNotAFolder), ""},
    {"TooManyLinks", failure(C::System, false, platform::kTooManyLinks), ""},
    {"Busy", failure(C::System, false, platform::kWouldBlock), ""},
    {"UnknownSystemError", failure(C::System, false, 9999), "9999"},
    {"Pipe", failure(C::NotRegular, false, 0, K::Pipe), ""},
    {"Device", failure(C::NotRegular, false, 0, K::Device), ""},
    {"Socket", failure(C::NotRegular, false, 0, K::Socket), ""},
    {"OtherKind", failure(C::NotRegular, false, 0, K::Other), ""},
    {"UntrustedLink", failure(C::UntrustedLink), ""},
    {"OwnerNotKept", failure(C::OwnerNotKept, false, platform::kNotPermitted), "velto (998)"},
    {"LockFileIsLink", failure(C::LockFileIsLink), ".RestServerConfig.xml.lock"},
    {"LockFileNotRegular", failure(C::LockFileNotRegular, false, 0, K::Folder), ".RestServerConfig.xml.lock"},
    {"LockFileFailed", failure(C::LockFileFailed, false, platform::kAccessDenied),
     ".RestServerConfig.xml.lock"},
    {"Locked", failure(C::Locked), "30"},
    {"Changed", failure(C::Changed), ""},
    {"CreatedMeanwhile", failure(C::CreatedMeanwhile), ""},
    {"Deleted", failure(C::Deleted), ""},
    {"ReadOnly", failure(C::ReadOnly), ""},
};

class FileFailureTextTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileFailureTextTest, IsBulgarianAndNamesItsFile) {
    const FailureCase& c = GetParam();
    const QString text = FileFailureText(c.failure);
    // Comparing with an empty list, rather than asking for emptiness, makes a failure print the
    // English words that were found.
    EXPECT_EQ(EnglishWords(text), QStringList()) << text.toStdString();
    const bool lockOnly = c.failure.code == C::LockFileIsLink || c.failure.code == C::LockFileNotRegular ||
                          c.failure.code == C::LockFileFailed;
    // The text is expected with the platform's separators, so on Windows the path is looked for
    // with backslashes. The three lock codes must quote the lock file; the other codes quote the
    // file being saved or read.
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QString::fromStdString(lockOnly ? kLock : kFile))))
        << text.toStdString();
    // An empty string is contained in any text, so rows with "" pass here without a special case.
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.names))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Codes, FileFailureTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The errors the table words differ from one another, and each from the fallback.
TEST(SystemErrorTextTest, KnownErrorsHaveTextsOfTheirOwn) {
    const platform::TError known[] = {platform::kNoSuchFile,   platform::kFileExists,
                                      platform::kIsAFolder,    platform::kNotAFolder,
                                      platform::kTooManyLinks, platform::kWouldBlock,
                                      platform::kAccessDenied, platform::kNotPermitted,
                                      platform::kNoSpace,      platform::kReadOnlyFileSystem};
    QStringList texts;
    for (platform::TError error : known) {
        const QString text = SystemErrorText(error);
        // The list holds the texts of the errors already seen, so a second error with the same
        // wording fails at its turn.
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        // The fallback shows the error's number, as the 9999 line below requires, so a text
        // without its number did not come from there.
        EXPECT_FALSE(text.contains(QString::number(error))) << text.toStdString();
        EXPECT_EQ(EnglishWords(text), QStringList()) << text.toStdString();
        texts << text;
    }
    EXPECT_TRUE(SystemErrorText(9999).contains(QStringLiteral("9999")));
}

// The check itself: an English word is found, a quoted path is not one.
TEST(SystemErrorTextTest, EnglishWordsAreFound) {
    EXPECT_EQ(EnglishWords(QStringLiteral("Файлът „/a/b.xml“ е file (12)")),
              QStringList{QStringLiteral("file")});
}

} // namespace
} // namespace velto
