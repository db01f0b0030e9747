// One table of bytes that every system's code page converter must give: ICU on POSIX, the Windows
// API on Windows. Files and encrypted values written on one must read the same on the other.
#include "platform/CodePages.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace velto {
namespace {

using platform::TCodePage;
using platform::TConvertStatus;

std::unique_ptr<TCodePage> open(const std::string& name) {
    std::unique_ptr<TCodePage> page = TCodePage::Open(name);
    EXPECT_NE(page, nullptr) << name;
    return page;
}

// Converts, growing the output from a deliberately small start, so the TooSmall path runs too.
template <class Convert> std::string convertGrowing(Convert convert) {
    std::string out(1, '\0');
    for (int round = 0; round < 16; ++round) {
        const platform::TConverted result = convert(out.data(), out.size());
        if (result.status == TConvertStatus::TooSmall) {
            out.resize(out.size() * 4);
            continue;
        }
        EXPECT_EQ(result.status, TConvertStatus::Done) << result.failure;
        out.resize(result.written);
        return out;
    }
    ADD_FAILURE() << "the output never fitted";
    return {};
}

std::string fromUtf8(TCodePage& page, std::string_view utf8) {
    return convertGrowing(
        [&](char* out, std::size_t capacity) { return page.FromUtf8(utf8, out, capacity); });
}

std::string toUtf8(TCodePage& page, std::string_view bytes) {
    return convertGrowing([&](char* out, std::size_t capacity) { return page.ToUtf8(bytes, out, capacity); });
}

struct Case {
    const char* label;
    const char* page;
    const char* utf8;
    std::string_view bytes;
};

// "?" stands for every character the code page lacks, never a look-alike ("a" for "ă", "l" for
// "ł"), and once per character, also for one outside the Basic Multilingual Plane.
const Case kCases[] = {
    {"1251 Cyrillic", "windows-1251", "Конфиг.xml", "\xCA\xEE\xED\xF4\xE8\xE3.xml"},
    {"1251 euro and numero", "windows-1251", "€ №", "\x88 \xB9"},
    {"1251 lacks Latin accents", "windows-1251", "café ă", "caf? ?"},
    {"1251 lacks an emoji", "windows-1251", "a😀b", "a?b"},
    {"1252 accents and euro", "windows-1252", "café €", "caf\xE9 \x80"},
    {"1252 lacks Cyrillic", "windows-1252", "Ж", "?"},
    {"1252 no best fit", "windows-1252", "ă ł ő", "? ? ?"},
    {"1250 Central European", "windows-1250", "ă ł ő é €", "\xE3 \xB3 \xF5 \xE9 \x80"},
    {"1250 lacks Cyrillic", "windows-1250", "Жx", "?x"},
    {"cp1251 alias", "cp1251", "Ж", "\xC6"},
    {"ASCII as it is", "windows-1252", "Ab3#Cd4!", "Ab3#Cd4!"},
    {"empty", "windows-1251", "", ""},
    {"1251 ASCII as it is", "windows-1251", "Port 8080", "Port 8080"},
    {"1251 Cyrillic word", "windows-1251", "Жаба", "\xC6\xE0\xE1\xE0"},
    {"1251 0x98 is U+0098 both ways", "windows-1251", "\xC2\x98", "\x98"},
    {"another alias of the same page", "cp1251", "я", "\xFF"},
    {"1252 Western European", "windows-1252", "é€", "\xE9\x80"},
    {"1251 lacks Latin accents but keeps Cyrillic", "windows-1251", "ă é Ж", "? ? \xC6"},
};

class CodePageBytes : public testing::TestWithParam<Case> {};

TEST_P(CodePageBytes, FromUtf8GivesTheTableBytes) {
    const Case& c = GetParam();
    const auto page = open(c.page);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(fromUtf8(*page, c.utf8), c.bytes);
}

TEST_P(CodePageBytes, TheBytesReadBackAsTheTextWhereNothingWasSubstituted) {
    const Case& c = GetParam();
    if (std::string_view(c.bytes).find('?') != std::string_view::npos) {
        GTEST_SKIP() << "a substitute does not read back as the character it replaced";
    }
    const auto page = open(c.page);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(toUtf8(*page, c.bytes), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, CodePageBytes, testing::ValuesIn(kCases), test::NameFromLabel());

TEST(CodePages, EveryByteOf1251ReadsAndWritesBack) {
    const auto page = open("windows-1251");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->SingleByte());
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string text = toUtf8(*page, byte);
        EXPECT_FALSE(text.empty()) << b;
        EXPECT_EQ(fromUtf8(*page, text), byte) << b;
    }
    // The one hole of 1251 passes through as the C1 control of the same number.
    EXPECT_EQ(toUtf8(*page, "\x98"), "\xC2\x98");
}

TEST(CodePages, UnknownNamesOpenNothing) {
    for (const char* name : {"windows-99999", "windows-9999", "no-such-page", ""}) {
        EXPECT_EQ(TCodePage::Open(name), nullptr) << name;
    }
}

TEST(CodePages, Utf8IsNoSingleByteCodePage) {
    const auto page = open("UTF-8");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->SingleByte());
    EXPECT_EQ(fromUtf8(*page, "Конфиг"), "Конфиг");
}

TEST(CodePages, TheSystemAnsiCodePageOpensAndKeepsAscii) {
    const std::string name = platform::SystemAnsiCodePage();
    EXPECT_EQ(name.rfind("windows-", 0), 0u) << name;
    const auto page = open(name);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(fromUtf8(*page, "plain ASCII ~"), "plain ASCII ~");
}

TEST(CodePages, SingleByteOrNot) {
    EXPECT_TRUE(open("windows-1251")->SingleByte());
    EXPECT_FALSE(open("UTF-16LE")->SingleByte());
}

// Too little room is said as such, and the same call with room enough gives the whole text.
TEST(CodePages, TooSmallThenDone) {
    const auto page = open("windows-1251");
    ASSERT_NE(page, nullptr);
    char small[3];
    EXPECT_EQ(page->ToUtf8("\xC6\xE0\xE1", small, sizeof small).status, TConvertStatus::TooSmall);
    char enough[6];
    const platform::TConverted done = page->ToUtf8("\xC6\xE0\xE1", enough, sizeof enough);
    ASSERT_EQ(done.status, TConvertStatus::Done);
    EXPECT_EQ(std::string(enough, done.written), "Жаб");
}

// A converter keeps no state between calls: a text cut short does not spoil the next one.
TEST(CodePages, BrokenInputDoesNotSpoilTheNext) {
    const auto page = open("UTF-16LE");
    ASSERT_NE(page, nullptr);
    char out[16];
    const platform::TConverted broken = page->ToUtf8(std::string_view("A", 1), out, sizeof out);
    EXPECT_NE(broken.status, TConvertStatus::TooSmall);
    const platform::TConverted next = page->ToUtf8(std::string_view("B\0", 2), out, sizeof out);
    ASSERT_EQ(next.status, TConvertStatus::Done);
    EXPECT_EQ(std::string(out, next.written), "B");
}

// scripts/test-windows runs the suites under two locales and says which code page each should give,
// so a run that silently fell back to the default is caught.
TEST(CodePages, TheSystemAnsiCodePageIsTheOneTheRunAskedFor) {
    const char* expected = std::getenv("VELTO_EXPECTED_ANSI_CODE_PAGE");
    if (expected == nullptr) {
        GTEST_SKIP() << "VELTO_EXPECTED_ANSI_CODE_PAGE is not set: this run asks for no code page";
    }
    EXPECT_EQ(platform::SystemAnsiCodePage(), std::string("windows-") + expected);
}

} // namespace
} // namespace velto
