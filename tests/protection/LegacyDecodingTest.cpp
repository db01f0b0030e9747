#include "protection/EncryptTools.h"
#include "protection/Errors.h"
#include "protection/KeyStore.h"
#include "support/ErrorOf.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <optional>

namespace velto {
namespace {

struct LegacyCase {
    const char* name;
    std::string text;
    bool base64Input;
    std::optional<std::string> value; // nothing: fails with "Unable to decode string!"
};

class LegacyCases : public testing::TestWithParam<LegacyCase> {
protected:
    static void SetUpTestSuite() { test::InstallTestKeys(); }
};

TEST_P(LegacyCases, Decode) {
    const LegacyCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(TEncryptTools::DecodeString(c.text, c.base64Input), *c.value);
        return;
    }
    EXPECT_EQ(test::ErrorOf<Exception>([&] { TEncryptTools::DecodeString(c.text, c.base64Input); },
                                       test::KindAndMessage),
              "Exception: Unable to decode string!");
}

// "пЮWmc=" is "sa" under DES and "р»OQY=" is "sa" under Blowfish with the test pass phrase.
INSTANTIATE_TEST_SUITE_P(Table, LegacyCases,
                         testing::Values(LegacyCase{"Empty", "", false, ""},
                                         LegacyCase{"OneCharacter", "п", false, std::nullopt},
                                         LegacyCase{"HeaderOnly", "яы", false, ""},
                                         LegacyCase{"SelectorThenMarker", "Юп", false, std::nullopt},
                                         LegacyCase{"LeadingSpace", " пЮWmc=", false, std::nullopt},
                                         LegacyCase{"LeadingLineBreak", "\nпЮWmc=", false, std::nullopt},
                                         LegacyCase{"NotInWindows1251", "ΩЮWmc=", false, std::nullopt},
                                         LegacyCase{"TrailingPartialGroupIgnored", "пЮWmc=xyz", false, "sa"},
                                         // Base64 of the Windows-1251 bytes of "пЮWmc=" (EF DE 57 6D 63 3D).
                                         LegacyCase{"OuterBase64", "795XbWM9", true, "sa"},
                                         LegacyCase{"OuterBase64ShortText", "795", true, ""},
                                         LegacyCase{"OuterBase64OneByte", "7w==", true, std::nullopt}),
                         test::NameFromLabel());

// The DES payload of "sa" read under Blowfish: the two bytes 10 5D, worked out apart from this
// code (SHA-1 of the pass phrase as the Blowfish key, CFB-8 from the encrypted zero block).
TEST(LegacyCipher, SelectorOfTheOtherCipherGivesAnotherValueWithoutError) {
    test::InstallTestKeys();
    const std::string asBlowfish = TEncryptTools::DecodeString("п»Wmc=", false);
    EXPECT_NE(asBlowfish, "sa");
    EXPECT_EQ(asBlowfish, "\x10]");
}

TEST(LegacyPayload, PadMarkDoesNotEndTheText) {
    test::InstallTestKeys();
    // Two groups of two bytes each: four bytes, the first two still "sa".
    const std::string value = TEncryptTools::DecodeString("пЮWmc=WmM=", false);
    EXPECT_TRUE(value.starts_with("sa"));
    std::size_t characters = 0;
    for (char c : value) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    EXPECT_EQ(characters, 4u);
}

// The header is checked before key material is needed.
TEST(LegacyWithoutKeys, HeaderErrorsComeFirstAndValidValuesNeedKeys) {
    InstallKeyFailure(TKeyFileProblem(TKeyFileProblemCode::NoneFound));
    EXPECT_EQ(TEncryptTools::DecodeString("", false), "");
    EXPECT_THROW(
        {
            try {
                TEncryptTools::DecodeString("Юп5mIrDwsC", false);
            } catch (const EKeyFileError&) {
                ADD_FAILURE() << "keys were touched before the header check";
            }
        },
        Exception);
    try {
        TEncryptTools::DecodeString("пЮWmc=", false);
        ADD_FAILURE() << "no error";
    } catch (const EKeyFileError& e) {
        EXPECT_EQ(e.Problem().code, TKeyFileProblemCode::NoneFound);
    }
    test::InstallTestKeys();
}

} // namespace
} // namespace velto
