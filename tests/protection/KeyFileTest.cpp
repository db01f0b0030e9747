/*
 * Writes key files into temporary folders and checks how they are parsed, found and installed.
 * Nearly all contents derive from one valid text, in which replaceLine swaps a line or to which a
 * line is added, so a broken case differs from a working one in a single place. LoadKeyFile
 * reports trouble by throwing, whereas InstallKeysFromFile returns false and leaves the reason for
 * InstalledKeys to throw later. Installed keys and the environment variable are shared by the
 * whole process, so tests that change them must put them back.
 */
#include "protection/KeyFile.h"
#include "platform/Files.h"
#include "protection/Errors.h"
#include "protection/KeyStore.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velto {
namespace {

// Made-up key material of the right shapes; none of it protects anything.
const std::string kPassPhrase = "Фраза от точно петдесет и пет знака за тестовете ключ 1"; // 55 in cp1251
const std::string kValid = "# test keys\n"
                           "config_key_1 = 1357913\n"
                           "config_key_2 = -24680\n"
                           "config_salt_1 = Ab3#Cd4!Ef5%\n"
                           "config_salt_2 = Gh6&Ij7$Kl8@\n"
                           "legacy_pass_phrase = " +
                           kPassPhrase + "\n";

// Swaps the line from the key up to its line break, which stays. An empty replacement therefore
// leaves a blank line and later lines keep their numbers. The key must occur as "key =" with one
// blank; if it is absent, substr throws std::out_of_range.
std::string replaceLine(const std::string& text, const std::string& key, const std::string& line) {
    const auto start = text.find(key + " =");
    const auto end = text.find('\n', start);
    return text.substr(0, start) + line + text.substr(end);
}

TEST(KeyFile, ReadsEveryKey) {
    test::TempFolder dir;
    const KeyMaterial keys = LoadKeyFile(dir.write("keys.conf", kValid));
    EXPECT_EQ(keys.configKey1, 1357913);
    EXPECT_EQ(keys.configKey2, -24680);
    EXPECT_EQ(std::string(keys.configSalt1.begin(), keys.configSalt1.end()), "Ab3#Cd4!Ef5%");
    EXPECT_EQ(std::string(keys.configSalt2.begin(), keys.configSalt2.end()), "Gh6&Ij7$Kl8@");
    // Compared with the UTF-8 literal: the phrase is kept as it stands in the file, not converted
    // to the code page.
    EXPECT_EQ(std::string(keys.legacyPassPhrase.begin(), keys.legacyPassPhrase.end()), kPassPhrase);
    EXPECT_EQ(keys.ansiCodePage, "windows-1251");
}

TEST(KeyFile, QuotesKeepBlanksAndCrLfIsAccepted) {
    test::TempFolder dir;
    // The phrase must keep its 55 characters, so the last two, a blank and a digit, make way for
    // two leading blanks. If the quotes did not protect those, the phrase would be too short and
    // loading would fail.
    std::string text =
        replaceLine(kValid, "legacy_pass_phrase",
                    "legacy_pass_phrase = \"  " + kPassPhrase.substr(0, kPassPhrase.size() - 2) + "\"");
    // The CR placed before the remaining LF turns this one line into a CRLF line among LF lines.
    // Blanks around the name and value, and their absence around the equals sign, must make no
    // difference.
    text = replaceLine(text, "config_key_1", "   config_key_1=7   \r") + "ansi_code_page = windows-1252\r\n";
    const KeyMaterial keys = LoadKeyFile(dir.write("keys.conf", text));
    EXPECT_EQ(std::string(keys.legacyPassPhrase.begin(), keys.legacyPassPhrase.end()),
              "  " + kPassPhrase.substr(0, kPassPhrase.size() - 2));
    EXPECT_EQ(keys.configKey1, 7);
    EXPECT_EQ(keys.ansiCodePage, "windows-1252");
}

// The file is read in pieces straight into wiped memory; keys on either side of a piece's end.
TEST(KeyFile, ReadsAFileLongerThanOnePiece) {
    test::TempFolder dir;
    const std::string comments(9000, '#');
    // The first key lies within the first 35 bytes, the second follows a single comment line of
    // some 9,000 characters, and the code page follows another of 5,000. A piece lost, repeated or
    // joined wrongly would damage one of them.
    const std::string text =
        replaceLine(kValid, "config_key_2", "# " + comments + "\nconfig_key_2 = -24680") + "#" +
        std::string(5000, ' ') + "\nansi_code_page = windows-1252\n";
    const KeyMaterial keys = LoadKeyFile(dir.write("keys.conf", text));
    EXPECT_EQ(keys.configKey1, 1357913);
    EXPECT_EQ(keys.configKey2, -24680);
    EXPECT_EQ(std::string(keys.legacyPassPhrase.begin(), keys.legacyPassPhrase.end()), kPassPhrase);
    EXPECT_EQ(keys.ansiCodePage, "windows-1252");
}

// Refused before a byte is read: a pipe would wait for a writer, a huge file cost its size, even
// where the file was not named (the default places are read with the same function).
TEST(KeyFile, OnlyASmallRegularFileIsRead) {
    test::TempFolder dir;
    const auto huge = dir.write("huge.conf", kValid);
    // Only the size changes: the file still begins with valid keys, so nothing but its length of 4
    // GiB can be the reason for the refusal. The shift is done in uintmax_t because the result
    // does not fit a 32-bit integer.
    std::filesystem::resize_file(huge, std::uintmax_t{4} << 30);
    EXPECT_EQ(test::ErrorOf<EKeyFileError>([&] { LoadKeyFile(huge); }),
              "Key file " + huge.string() + ": not a configuration key file (larger than 64 KiB)");
#ifndef _WIN32 // Windows has no named pipes in the file system
    const auto pipe = dir.path() / "pipe.conf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(test::ErrorOf<EKeyFileError>([&] { LoadKeyFile(pipe); }),
              "Key file " + pipe.string() + ": is not a regular file");
#endif
    EXPECT_EQ(test::ErrorOf<EKeyFileError>([&] { LoadKeyFile(dir.path()); }),
              "Key file " + dir.path().string() + ": is a folder, not a regular file");
    // Filled up with blank lines to exactly 65536 bytes: the limit itself is still accepted.
    const auto padded = dir.write("padded.conf", kValid + std::string(64 * 1024 - kValid.size(), '\n'));
    EXPECT_EQ(LoadKeyFile(padded).configKey1, 1357913);
}

using C = TKeyFileProblemCode;

// One faulty file and what its error may say. The key field is any text the message has to
// contain, such as a line number where no name can be given.
struct BrokenFile {
    const char* name;
    C code;
    std::string text;
    std::string key;    // must be named
    std::string secret; // must not appear
};

class BrokenKeyFiles : public testing::TestWithParam<BrokenFile> {};

TEST_P(BrokenKeyFiles, NameTheFileAndKeyButNeverTheValue) {
    test::TempFolder dir;
    const auto file = dir.write("keys.conf", GetParam().text);
    // Loaded once for the message and again below for the exception object, whose code and file
    // name are checked apart from the wording.
    const std::string message = test::ErrorOf<EKeyFileError>([&] { LoadKeyFile(file); });
    try {
        LoadKeyFile(file);
    } catch (const EKeyFileError& e) {
        EXPECT_EQ(e.Problem().code, GetParam().code) << message;
        EXPECT_EQ(e.Problem().file, platform::Utf8FromPath(file));
    }
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().key), std::string::npos) << message;
    // An empty text is found in every string, so cases without a value to hide must skip this
    // check.
    if (!GetParam().secret.empty()) {
        EXPECT_EQ(message.find(GetParam().secret), std::string::npos) << message;
    }
}

// Each value misses by one property. 2147483648 is one above the 32-bit signed maximum. The short
// salt has 11 characters instead of 12; the one with a blank has 12. The salt with a Cyrillic
// letter has 11 characters but 12 bytes, so counting bytes alone would accept it. Cutting 2 bytes
// from the phrase removes its first letter and leaves 54 characters; putting a Japanese one there
// restores 55, but outside Windows-1251. The colon line contains "=" too, and the text before it
// must not be quoted as an unknown name.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenKeyFiles,
    testing::Values(
        BrokenFile{"MissingKey", C::KeyMissing, replaceLine(kValid, "config_salt_2", ""), "config_salt_2",
                   ""},
        BrokenFile{"IntegerNotANumber", C::NotInteger,
                   replaceLine(kValid, "config_key_1", "config_key_1 = 12ab9"), "config_key_1", "12ab9"},
        BrokenFile{"IntegerTooLarge", C::NotInteger,
                   replaceLine(kValid, "config_key_2", "config_key_2 = 2147483648"), "config_key_2",
                   "2147483648"},
        BrokenFile{"SaltTooShort", C::NotSalt,
                   replaceLine(kValid, "config_salt_1", "config_salt_1 = Xy9$Qw2!Lk7"), "config_salt_1",
                   "Xy9$Qw2!Lk7"},
        BrokenFile{"SaltWithBlank", C::NotSalt,
                   replaceLine(kValid, "config_salt_2", "config_salt_2 = \"Xy9$Q 2!Lk7%\""), "config_salt_2",
                   "Xy9$Q 2!Lk7%"},
        BrokenFile{"SaltNotAscii", C::NotSalt,
                   replaceLine(kValid, "config_salt_2", "config_salt_2 = Xy9$Qж!Lk7%"), "config_salt_2",
                   "Xy9$Qж!Lk7%"},
        BrokenFile{"PassPhraseTooShort", C::NotPassPhrase,
                   replaceLine(kValid, "legacy_pass_phrase", "legacy_pass_phrase = " + kPassPhrase.substr(2)),
                   "legacy_pass_phrase", kPassPhrase.substr(2)},
        BrokenFile{
            "PassPhraseNotWindows1251", C::NotPassPhrase,
            replaceLine(kValid, "legacy_pass_phrase", "legacy_pass_phrase = 日" + kPassPhrase.substr(2)),
            "legacy_pass_phrase", kPassPhrase.substr(2)},
        BrokenFile{"UnknownKey", C::UnknownKey, kValid + "config_salt_3 = Mn9*Op0^Qr1~\n", "config_salt_3",
                   "Mn9*Op0^Qr1~"},
        BrokenFile{"Duplicate", C::GivenTwice, kValid + "config_key_1 = 99887766\n", "config_key_1",
                   "99887766"},
        BrokenFile{"UnknownCodePage", C::UnknownCodePage, kValid + "ansi_code_page = no-such-page\n",
                   "ansi_code_page names no code page known here", ""},
        BrokenFile{"CodePageThatChangesAscii", C::CodePageChangesAscii,
                   kValid + "ansi_code_page = UTF-16LE\n",
                   "ansi_code_page names a code page that does not keep ASCII characters as they are", ""},
        BrokenFile{"LineWithoutEquals", C::NotNameValue, kValid + "Zq8*Wx7^Ec6~\n", "line 7", "Zq8*Wx7^Ec6~"},
        BrokenFile{"ColonInsteadOfEquals", C::NotNameValue, kValid + "legacy_pass_phrase: secret word=more\n",
                   "line 7", "secret word"}),
    test::NameFromLabel());

class KeyFileLocation : public testing::Test {
protected:
    // A variable set on the machine would otherwise decide which file is found.
    void SetUp() override { test::ClearEnvironment("VELTO_KEYS_FILE"); }
    // Tests here leave failures or other keys installed; later tests in the same process need the
    // usual ones back.
    void TearDown() override {
        test::ClearEnvironment("VELTO_KEYS_FILE");
        test::InstallTestKeys();
    }
    test::TempFolder folder;
};

// The variable is set during both calls, so the first shows which of the two has priority and the
// second that the variable is used when no option is given.
TEST_F(KeyFileLocation, OptionWinsOverEnvironment) {
    const auto option = folder.write("option.conf", kValid);
    const auto env = folder.write("env.conf", kValid);
    test::SetEnvironment("VELTO_KEYS_FILE", env.string());
    EXPECT_EQ(LocateKeyFile(option), option);
    EXPECT_EQ(LocateKeyFile(std::nullopt), env);
}

TEST_F(KeyFileLocation, NamedFileThatDoesNotExistIsAnError) {
    const auto missing = folder.path() / "missing.conf";
    test::SetEnvironment("VELTO_KEYS_FILE", missing.string());
    // In the first pass the option names the file, in the second only the variable does. Either
    // way the missing file is an error that names its path, and the default places are not tried
    // instead.
    for (const auto& option : {std::optional(missing), std::optional<std::filesystem::path>()}) {
        try {
            LocateKeyFile(option);
            ADD_FAILURE() << "no error";
        } catch (const EKeyFileError& e) {
            EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(KeyFileLocation, NothingFoundLeavesTheKeysUnusable) {
    // The test program's folder has no velto-keys.conf.
    ASSERT_FALSE(std::filesystem::exists(ExecutableDir() / "velto-keys.conf"));
    // A file at the system-wide place would be found and installed, and the test cannot remove it.
    if (std::filesystem::exists(SystemKeyFile())) {
        GTEST_SKIP() << "this machine has a system-wide key file";
    }
    // The second argument is the option's name as the message is to show it. Finding nothing does
    // not throw here; the reason is kept until the keys are asked for.
    EXPECT_FALSE(InstallKeysFromFile(std::nullopt, "--keys"));
    const std::string system = platform::Utf8FromPath(SystemKeyFile());
    EXPECT_EQ(test::ErrorOf<EKeyFileError>([] { InstalledKeys(); }),
              "No key file found: set VELTO_KEYS_FILE, pass --keys FILE, or put velto-keys.conf "
              "next to the program or at " +
                  system);
    // A program without such an option (the editor) does not tell of one.
    EXPECT_FALSE(InstallKeysFromFile(std::nullopt));
    // The second attempt replaced the stored reason, so the text now lacks the option.
    EXPECT_EQ(test::ErrorOf<EKeyFileError>([] { InstalledKeys(); }),
              "No key file found: set VELTO_KEYS_FILE, or put velto-keys.conf next to the program or at " +
                  system);
}

TEST_F(KeyFileLocation, LoadErrorIsTheReasonOfLaterUses) {
    const auto broken = folder.write("broken.conf", replaceLine(kValid, "config_key_2", ""));
    EXPECT_FALSE(InstallKeysFromFile(broken));
    // EXPECT_THROW gives no access to the exception, so the inner handler checks the message and
    // throws it on for the type check.
    EXPECT_THROW(
        {
            try {
                InstalledKeys();
            } catch (const EKeyFileError& e) {
                EXPECT_NE(std::string(e.what()).find("config_key_2 is missing"), std::string::npos);
                throw;
            }
        },
        EKeyFileError);
    // A later success clears the stored failure.
    EXPECT_TRUE(InstallKeysFromFile(test::TestKeyFile()));
    EXPECT_NO_THROW(InstalledKeys());
}

// A user of the keys keeps them, whole, while other keys or a failure are installed.
TEST(InstalledKeys, StayValidForTheirHolderAcrossReinstalls) {
    test::TempFolder dir;
    InstallKeys(LoadKeyFile(dir.write("keys.conf", kValid)));
    // Shares ownership of the installed keys, so the object lives on when others take its place.
    const std::shared_ptr<const KeyMaterial> held = InstalledKeys();
    test::InstallTestKeys();
    // Two replacements follow while the keys are held: first other keys, then a failure that
    // leaves none to hand out.
    InstallKeyFailure(TKeyFileProblem(TKeyFileProblemCode::CantRead));
    EXPECT_EQ(held->configKey1, 1357913);
    EXPECT_EQ(std::string(held->configSalt2.begin(), held->configSalt2.end()), "Gh6&Ij7$Kl8@");
    // Ends the failure installed above. This test has no fixture to clean up, so it must leave
    // usable keys behind itself.
    test::InstallTestKeys();
    // Proves that the installed keys really changed; if they had stayed the same, the checks on
    // the held copy would show nothing.
    EXPECT_NE(InstalledKeys()->configKey1, 1357913);
}

} // namespace
} // namespace velto
