// What the editor says of a key file is its own Bulgarian text: besides the paths, keys, names and
// commands it quotes and the numbers, no word of it is left in English.
#include "app/KeyFileText.h"
#include "EnglishWords.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

using C = TKeyFileProblemCode;

// The path holds none of the strings the tests search for, so quoting it cannot satisfy a check by
// accident: "velto-keys" has one dash before "keys", not the two of "--keys", and there is no "17"
// or "64" in it.
const std::string kFile = "/etc/velto/velto-keys.conf";

// One row of the problem table. namedBy and keysOption are both fed into the problem and used to
// work out what the text must mention, while namesKey and namesLine are expectations only and do
// not reach the code under test.
struct ProblemCase {
    const char* name;
    C code;
    const char* namedBy = "";
    const char* keysOption = "";
    bool namesKey = false;
    bool namesLine = false;
};

// The first member becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores. A code stands in several rows when its text depends on how the
// file was named.
const ProblemCase kProblems[] = {
    {"NoneFound", C::NoneFound},
    {"NoneFoundWithOption", C::NoneFound, "", "--keys"},
    {"NotFound", C::NotFound, "VELTO_KEYS_FILE"},
    {"Folder", C::Folder},
    {"NamedFolder", C::Folder, "--keys"},
    {"NotRegular", C::NotRegular},
    {"NamedNotRegular", C::NotRegular, "VELTO_KEYS_FILE"},
    {"TooLarge", C::TooLarge},
    {"CantOpen", C::CantOpen},
    {"CantRead", C::CantRead},
    {"NotNameValue", C::NotNameValue, "", "", false, true},
    {"UnknownKey", C::UnknownKey, "", "", true, true},
    {"KeyMissing", C::KeyMissing, "", "", true},
    {"GivenTwice", C::GivenTwice, "", "", true},
    {"NotInteger", C::NotInteger, "", "", true},
    {"NotSalt", C::NotSalt, "", "", true},
    {"NotPassPhrase", C::NotPassPhrase, "", "", true},
    {"UnknownCodePage", C::UnknownCodePage, "", "", true},
    {"CodePageChangesAscii", C::CodePageChangesAscii, "", "", true},
    {"ValuesNotRead", C::ValuesNotRead},
};

TKeyFileProblem problemOf(const ProblemCase& c) {
    TKeyFileProblem problem(c.code);
    problem.file = kFile;
    problem.namedBy = c.namedBy;
    problem.keysOption = c.keysOption;
    problem.key = "config_salt_2";
    problem.line = 17;
    problem.limitKiB = 64;
    return problem;
}

class KeyFileProblemTextTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(KeyFileProblemTextTest, IsBulgarianAndNamesWhatItIsAbout) {
    const ProblemCase& c = GetParam();
    const QString text = KeyFileProblemText(problemOf(c));
    EXPECT_EQ(test::EnglishWords(text), QStringList()) << text.toStdString();
    const auto shows = [&](const std::string& part) { return text.contains(QString::fromStdString(part)); };
    // ValuesNotRead is exempt from showing the path, but showing it would not fail either.
    if (c.code != C::ValuesNotRead) {
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QString::fromStdString(kFile))))
            << text.toStdString();
    }
    // Comparing with the flag checks both directions: UnknownKey must show key and line,
    // KeyMissing the key but not the line, NotNameValue the line but not the key.
    EXPECT_EQ(shows("config_salt_2"), c.namesKey) << text.toStdString();
    EXPECT_EQ(shows("17"), c.namesLine) << text.toStdString();
    // NoneFound must mention the variable even though its rows leave namedBy empty. For
    // NamedFolder, which was named by "--keys", the variable must be absent.
    EXPECT_EQ(shows("VELTO_KEYS_FILE"), c.code == C::NoneFound || std::string(c.namedBy) == "VELTO_KEYS_FILE")
        << text.toStdString();
    // The std::string wrappers make these comparisons of characters; comparing the const char
    // pointers directly would compare addresses.
    EXPECT_EQ(shows("--keys"), std::string(c.namedBy) == "--keys" || std::string(c.keysOption) == "--keys")
        << text.toStdString();
    if (c.code == C::TooLarge) {
        EXPECT_TRUE(shows("64")) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, KeyFileProblemTextTest, ::testing::ValuesIn(kProblems),
                         [](const auto& info) { return std::string(info.param.name); });

// Every code has words of its own: a code added without them would fall to the general text.
TEST(KeyFileProblemTextCodes, EachCodeHasItsOwnText) {
    QStringList texts;
    // The loop relies on the codes running without gaps from 0 and on ValuesNotRead being the
    // last; an enumerator placed after it would not be visited.
    for (int code = 0; code <= static_cast<int>(C::ValuesNotRead); ++code) {
        ProblemCase c{"", static_cast<C>(code)};
        const QString text = KeyFileProblemText(problemOf(c));
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        texts << text;
    }
    // The code one past the last has no text of its own and so yields the general one. Two codes
    // lacking a text would already collide in the loop; a single one is caught here, because the
    // general text would then be in the list.
    TKeyFileProblem unknown = problemOf({"", C::ValuesNotRead});
    unknown.code = static_cast<C>(static_cast<int>(C::ValuesNotRead) + 1);
    EXPECT_FALSE(texts.contains(KeyFileProblemText(unknown)));
}

struct WarningCase {
    const char* name;
    bool read;
    bool write;
    bool foreign;
    const char* expected;
};

// %F stands for the path, which is written differently on different systems, and is replaced
// before comparing. The third row has it twice, once in each of the two messages that "\r"
// separates.
const WarningCase kWarnings[] = {
    {"Readable", true, false, false,
     "Файлът с ключове „%F“ може да бъде четен от групата си или от други потребители "
     "(права „0644“). Оставете го само на собственика му: „chmod 600 velto-keys.conf“."},
    {"Writable", false, true, false,
     "Файлът с ключове „%F“ може да бъде променян от групата си или от други "
     "потребители (права „0644“). Оставете го само на собственика му: „chmod 600 velto-keys.conf“."},
    {"ReadableWritableAndForeign", true, true, true,
     "Файлът с ключове „%F“ може да бъде четен и променян от групата си или от други "
     "потребители (права „0644“). Оставете го само на собственика му: „chmod 600 velto-keys.conf“."
     "\rФайлът с ключове „%F“ принадлежи на „nobody (uid 65534)“, който не е нито "
     "администраторът, нито вие, и може да промени ключовете. Дайте го на администратора: „chown root "
     "velto-keys.conf“."},
};

class KeyFileWarningTextTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(KeyFileWarningTextTest, SaysWhoMayDoWhatAndHowToStopIt) {
    const WarningCase& c = GetParam();
    TKeyFileWarning warning;
    warning.file = kFile;
    // The values are positional and must follow the member order of the exposure. Owner and chown
    // command are given even when foreign is false, so the exact comparison shows that the second
    // message is then left out. The mode stays "0644" in the Writable row too: the wording follows
    // the flags, and the mode is only quoted.
    warning.exposure = {c.read,
                        c.write,
                        "0644",
                        "chmod 600 velto-keys.conf",
                        c.foreign,
                        "nobody (uid 65534)",
                        "chown root velto-keys.conf"};
    const QString text = KeyFileWarningText(warning);
    EXPECT_EQ(test::EnglishWords(text), QStringList()) << text.toStdString();
    // The file is shown as the system writes paths.
    EXPECT_EQ(text,
              QString::fromUtf8(c.expected)
                  .replace(QStringLiteral("%F"), QDir::toNativeSeparators(QString::fromStdString(kFile))));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFileWarningTextTest, ::testing::ValuesIn(kWarnings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velto
