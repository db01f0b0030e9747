#include "protection/ConfigProfile.h"
#include "platform/CodePages.h"
#include "protection/EncryptTools.h"
#include "protection/Errors.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"
#include "support/TestKeys.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velto {
namespace {

struct Representable {
    std::string codePage;
    std::string text;
    bool expected;
};

class AnsiRepresentable : public testing::TestWithParam<Representable> {
protected:
    void TearDown() override { test::InstallTestKeys(); }
};

TEST_P(AnsiRepresentable, MatchesTheCodePageOfTheKeys) {
    if (!platform::TCodePage::Open(GetParam().codePage)) {
        // Wine has no ISO-2022-JP (code page 50220), which Windows itself has.
        GTEST_SKIP() << "this system has no converter for " << GetParam().codePage;
    }
    KeyMaterial keys = LoadKeyFile(test::TestKeyFile());
    keys.ansiCodePage = GetParam().codePage;
    InstallKeys(std::move(keys));
    EXPECT_EQ(IsRepresentableInAnsiCodePage(GetParam().text), GetParam().expected);
    // What IsRepresentable promises: the value comes back unchanged exactly when it says so.
    EXPECT_EQ(DecryptConfigValue(EncryptConfigValue(GetParam().text)) == GetParam().text,
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnsiRepresentable,
    testing::Values(Representable{"windows-1251", "Парола € №", true},
                    Representable{"windows-1251", "", true}, Representable{"windows-1251", "café", false},
                    Representable{"windows-1251", "日本", false}, Representable{"windows-1251", "a?b", true},
                    Representable{"windows-1252", "café €", true},
                    Representable{"windows-1252", "Парола", false},
                    // Multi-byte and stateful code pages: the salts and the value
                    // are converted as one text.
                    Representable{"Shift_JIS", "パスワード1", true},
                    Representable{"ISO-2022-JP", "a日本b", true}, Representable{"Shift_JIS", "Парола", true},
                    Representable{"Shift_JIS", "café", false}));

// The profile works its first cipher block out once; every value must still come out as the
// general operation makes it with the same arguments, whatever its length.
TEST(ConfigProfile, GivesTheBytesOfTheGeneralOperation) {
    test::InstallTestKeys();
    const KeyMaterial keys = LoadKeyFile(test::TestKeyFile());
    const std::string key = std::to_string(keys.configKey1) + std::to_string(keys.configKey2);
    const std::string salt1(keys.configSalt1.begin(), keys.configSalt1.end());
    const std::string salt2(keys.configSalt2.begin(), keys.configSalt2.end());
    for (const std::string& value :
         std::vector<std::string>{"", "a", "1234567", "12345678", "Парола123", std::string(100, 'x')}) {
        EXPECT_EQ(EncryptConfigValue(value),
                  TEncryptTools::EncryptString(TEncryptionMode::em3DES, value, key, salt1, salt2,
                                               THashAlgorythm::haSHA256))
            << value;
    }
}

TEST(ConfigProfile, WithoutKeysEveryUseFailsWithTheReason) {
    TKeyFileProblem missing(TKeyFileProblemCode::KeyMissing);
    missing.file = "/nowhere/keys.conf";
    missing.key = "config_key_1";
    InstallKeyFailure(missing);
    for (const auto& use : {+[] { EncryptConfigValue("x"); }, +[] { DecryptConfigValue("AAAA"); }}) {
        try {
            use();
            ADD_FAILURE() << "no error";
        } catch (const EKeyFileError& e) {
            EXPECT_STREQ(e.what(), "Key file /nowhere/keys.conf: config_key_1 is missing");
        }
    }
    test::InstallTestKeys();
}

// The profile's cipher is set up once per installed keys: new keys take effect at once, and
// going back to the earlier keys reads the earlier texts again.
TEST(ConfigProfile, InstallingOtherKeysChangesTheCipherAtOnce) {
    test::InstallTestKeys();
    const std::string text = EncryptConfigValue("Парола123");
    KeyMaterial other = LoadKeyFile(test::TestKeyFile());
    other.configKey2 += 1;
    InstallKeys(std::move(other));
    const std::string otherText = EncryptConfigValue("Парола123");
    EXPECT_NE(otherText, text);
    EXPECT_THROW(DecryptConfigValue(text), EEncodingError);
    EXPECT_EQ(DecryptConfigValue(otherText), "Парола123");
    test::InstallTestKeys();
    EXPECT_EQ(EncryptConfigValue("Парола123"), text);
    EXPECT_EQ(DecryptConfigValue(text), "Парола123");
}

TEST(ConfigProfile, ValueContainingTheSaltsComesBackUnchanged) {
    test::InstallTestKeys();
    const auto keys = InstalledKeys();
    const std::string salt1(keys->configSalt1.begin(), keys->configSalt1.end());
    const std::string salt2(keys->configSalt2.begin(), keys->configSalt2.end());
    for (const std::string& value : {salt2 + salt1, salt1, salt2 + "x" + salt1 + salt2}) {
        EXPECT_EQ(DecryptConfigValue(EncryptConfigValue(value)), value);
    }
}

// A load keeps a value's stored text only where encrypting the value again gives that very text;
// a save then writes the kept text, which must be what a fresh encryption writes.
struct StoredLayout {
    std::string label;
    std::string (*stored)(const std::string& encrypted);
    bool kept;
};

class KeptStoredText : public testing::TestWithParam<StoredLayout> {};

TEST_P(KeptStoredText, IsKeptOnlyWhenEncryptingGivesItBack) {
    test::InstallTestKeys();
    // Short and long values (the long ones take several Base64 lines), ASCII and Cyrillic.
    for (const std::string& value : {std::string(), std::string("a"), std::string("12345678"),
                                     std::string("Парола123"), std::string(100, 'x')}) {
        const std::string encrypted = EncryptConfigValue(value);
        const std::string stored = GetParam().stored(encrypted);
        TStoredValueText kept{"left over", 1};
        EXPECT_EQ(DecryptConfigValue(stored, kept), value) << value;
        EXPECT_EQ(kept.text, GetParam().kept ? stored : std::string()) << value;
        EXPECT_EQ(EncryptConfigValue(value, kept), encrypted) << value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptStoredText,
    testing::Values(StoredLayout{"AsEncrypted", [](const std::string& e) { return e; }, true},
                    StoredLayout{"LineFeedsOnly",
                                 [](const std::string& e) {
                                     std::string text = e;
                                     for (std::size_t at = text.find("\r\n"); at != std::string::npos;
                                          at = text.find("\r\n", at)) {
                                         text.erase(at, 1);
                                     }
                                     // A value of one line has no break to change: give it one at its end.
                                     return text == e ? e + "\n" : text;
                                 },
                                 false},
                    StoredLayout{"TrailingBlank", [](const std::string& e) { return e + " "; }, false},
                    StoredLayout{"LeadingLineBreak", [](const std::string& e) { return "\r\n" + e; }, false},
                    StoredLayout{"SplitInTheMiddle",
                                 [](const std::string& e) { return e.substr(0, 8) + "\r\n" + e.substr(8); },
                                 false}),
    [](const auto& info) { return info.param.label; });

TEST(ConfigProfile, KeptStoredTextIsNotWrittenUnderOtherKeys) {
    test::InstallTestKeys();
    const std::string encrypted = EncryptConfigValue("Парола123");
    TStoredValueText kept;
    ASSERT_EQ(DecryptConfigValue(encrypted, kept), "Парола123");
    ASSERT_EQ(kept.text, encrypted);
    KeyMaterial other = LoadKeyFile(test::TestKeyFile());
    other.configKey1 += 1;
    InstallKeys(std::move(other));
    const std::string underOther = EncryptConfigValue("Парола123");
    EXPECT_NE(underOther, encrypted);
    EXPECT_EQ(EncryptConfigValue("Парола123", kept), underOther);
    // Back under the first keys, the value encrypts as it did.
    test::InstallTestKeys();
    EXPECT_EQ(EncryptConfigValue("Парола123", kept), encrypted);
}

// A text whose first cipher block is not the one every value of the keys starts with is
// deciphered in full, and fails as any damaged text does.
TEST(ConfigProfile, DamagedFirstBlockFailsWithOrWithoutKeeping) {
    test::InstallTestKeys();
    for (const std::string& value : {std::string("a"), std::string(100, 'x')}) {
        std::string damaged = EncryptConfigValue(value);
        damaged[0] = damaged[0] == 'A' ? 'B' : 'A';
        EXPECT_THROW(DecryptConfigValue(damaged), EEncodingError) << value;
        TStoredValueText kept;
        EXPECT_THROW(DecryptConfigValue(damaged, kept), EEncodingError) << value;
    }
}

// Each thread keeps its own converters and cipher objects.
TEST(ConfigProfile, ThreadsGetTheSameTexts) {
    test::InstallTestKeys();
    const std::vector<std::string> values = {"", "sa", "Администратор", std::string(70, 'q')};
    std::vector<std::string> expected;
    for (const auto& v : values) {
        expected.push_back(EncryptConfigValue(v));
    }
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&values, &result] {
            for (int round = 0; round < 50; ++round) {
                for (const auto& v : values) {
                    const std::string text = EncryptConfigValue(v);
                    if (DecryptConfigValue(text) == v && round == 49) {
                        result.push_back(text);
                    }
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

} // namespace
} // namespace velto
