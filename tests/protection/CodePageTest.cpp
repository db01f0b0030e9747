// The code page conversions take shortcuts (a byte table, pieces converted apart); each must give
// what ICU gives for the whole text in one call.
#include "CodePage.h"
#include "KeyFile.h"
#include "KeyStore.h"
#include "TestKeys.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cctype>
#include <memory>
#include <string>

namespace velto {
namespace {

// ICU in one call, with both converters set up as ours are ("?" as the substitute).
std::string icuConvert(const char* to, const char* from, std::string_view input) {
    // ICU calls do nothing when handed an error that is already a failure, so one check after the
    // four setup calls covers them all.
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> target(ucnv_open(to, &err), &ucnv_close);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> source(ucnv_open(from, &err), &ucnv_close);
    ucnv_setSubstChars(target.get(), "?", 1, &err);
    ucnv_setSubstChars(source.get(), "?", 1, &err);
    EXPECT_FALSE(U_FAILURE(err)) << to << " " << from;
    // Eight bytes for each input byte plus 16, so 2064 for the 256 byte text, leaves room for
    // multi-byte characters and escape sequences. Too little room would show as an error in the
    // check below.
    std::string out(input.size() * 8 + 16, '\0');
    char* dst = out.data();
    const char* src = input.data();
    // The null pivot arguments let ICU use a buffer of its own, which it allows only when the
    // whole text is flushed in one call. The flush also writes the closing escape sequence of a
    // stateful code page.
    ucnv_convertEx(target.get(), source.get(), &dst, out.data() + out.size(), &src,
                   input.data() + input.size(), nullptr, nullptr, nullptr, nullptr, true, true, &err);
    EXPECT_FALSE(U_FAILURE(err)) << u_errorName(err);
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return out;
}

class AnsiCodePage : public testing::TestWithParam<const char*> {
protected:
    // Only the code page differs from the test keys. Installed keys are shared by the whole
    // program, so TearDown puts the usual ones back for the tests that follow.
    void SetUp() override {
        KeyMaterial keys = LoadKeyFile(test::TestKeyFile());
        keys.ansiCodePage = GetParam();
        InstallKeys(std::move(keys));
    }
    void TearDown() override { test::InstallTestKeys(); }
};

TEST_P(AnsiCodePage, EveryByteConvertsToUtf8AsIcuConvertsTheWholeText) {
    std::string all;
    // Going down from 255 puts each byte before the next lower one, so in Shift_JIS a lead byte
    // can take its neighbour as the second half of a character.
    for (int b = 255; b >= 0; --b) {
        all += static_cast<char>(b);
    }
    SecretBuffer utf8;
    codepage::ToUtf8(codepage::CodePage::Ansi, reinterpret_cast<const std::uint8_t*>(all.data()), all.size(),
                     utf8);
    EXPECT_EQ(AsText(utf8), icuConvert("UTF-8", GetParam(), all));
}

TEST_P(AnsiCodePage, PiecesConvertAsTheJoinedText) {
    const std::string salt1 = "Ab3#Cd4!Ef5%", value = "Парола € 日本 café ü", salt2 = "Gh6&Ij7$Kl8@";
    for (const std::string& middle : {value, std::string(), std::string("plain ascii")}) {
        SecretBuffer bytes;
        codepage::FromUtf8Joined(codepage::CodePage::Ansi, {salt1, middle, salt2}, bytes);
        EXPECT_EQ(AsText(bytes), icuConvert(GetParam(), "UTF-8", salt1 + middle + salt2)) << middle;
    }
}

// Single-byte code pages, a multi-byte one and a stateful one, where the bytes of a character
// depend on what came before.
INSTANTIATE_TEST_SUITE_P(Table, AnsiCodePage,
                         testing::Values("windows-1251", "windows-1252", "KOI8-R", "ISO-8859-7", "Shift_JIS",
                                         "ISO-2022-JP"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // so "KOI8-R" becomes "KOI8_R". The cast is needed because
                                 // isalnum is undefined for negative values.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
} // namespace velto
