/*
 * Checks conversion between UTF-8 and named code pages into buffers that the caller supplies. The
 * helpers from() and to() provide ample room, expect the conversion to finish and cut the buffer
 * to what was written; the table test runs both on each text, so each row must survive the way
 * there and back. The other tests cover what such a round trip can't show: replaced characters,
 * unknown names, short buffers and broken input.
 */
#include "platform/CodePages.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <string>

namespace velto::platform {
namespace {

std::string from(TCodePage& page, std::string_view utf8) {
    // A single-byte page never needs more bytes than the UTF-8 text; the added 8 keep the buffer
    // from being empty for an empty text.
    std::string out(utf8.size() * 4 + 8, '\0');
    const TConverted result = page.FromUtf8(utf8, out.data(), out.size());
    EXPECT_EQ(result.status, TConvertStatus::Done) << result.failure;
    out.resize(result.written);
    return out;
}

std::string to(TCodePage& page, std::string_view bytes) {
    // One byte can grow to three, as 0x80 does for "€" in windows-1252, so four for each byte is
    // enough.
    std::string out(bytes.size() * 4 + 8, '\0');
    const TConverted result = page.ToUtf8(bytes, out.data(), out.size());
    EXPECT_EQ(result.status, TConvertStatus::Done) << result.failure;
    out.resize(result.written);
    return out;
}

struct TextCase {
    const char* label;
    const char* page;
    std::string utf8;
    std::string bytes;
};

const TextCase kTexts[] = {
    {"ASCII as it is", "windows-1251", "Port 8080", "Port 8080"},
    {"Cyrillic", "windows-1251", "Жаба", "\xC6\xE0\xE1\xE0"},
    {"0x98 is U+0098 both ways", "windows-1251", "\xC2\x98", "\x98"},
    {"another alias of the same page", "cp1251", "я", "\xFF"},
    {"Western European", "windows-1252", "é€", "\xE9\x80"},
    {"empty", "windows-1251", "", ""},
};

class CodePageTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(CodePageTextTest, ConvertsBothWays) {
    const TextCase& c = GetParam();
    const std::unique_ptr<TCodePage> page = TCodePage::Open(c.page);
    ASSERT_TRUE(page);
    EXPECT_EQ(from(*page, c.utf8), c.bytes);
    EXPECT_EQ(to(*page, c.bytes), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, CodePageTextTest, testing::ValuesIn(kTexts), test::NameFromLabel());

// What the page lacks becomes "?", never a look-alike ("ă" is not "a").
TEST(CodePage, MissingCharactersBecomeQuestionMarks) {
    const std::unique_ptr<TCodePage> page = TCodePage::Open("windows-1251");
    ASSERT_TRUE(page);
    // "ă" and "é" take two bytes each in UTF-8 but give one "?" each: replacement goes by
    // character, not by byte.
    EXPECT_EQ(from(*page, "ă é Ж"), "? ? \xC6");
}

TEST(CodePage, UnknownNamesOpenNothing) {
    EXPECT_FALSE(TCodePage::Open("windows-9999"));
    EXPECT_FALSE(TCodePage::Open(""));
}

TEST(CodePage, SingleByteOrNot) {
    EXPECT_TRUE(TCodePage::Open("windows-1251")->SingleByte());
    EXPECT_FALSE(TCodePage::Open("UTF-16LE")->SingleByte());
}

// Too little room is said as such, and the same call with room enough gives the whole text.
TEST(CodePage, TooSmallThenDone) {
    const std::unique_ptr<TCodePage> page = TCodePage::Open("windows-1251");
    ASSERT_TRUE(page);
    // "Жаб" needs 3 × 2 = 6 bytes in UTF-8, so 3 are too few and 6 fit exactly, with no room for a
    // terminator.
    char small[3];
    EXPECT_EQ(page->ToUtf8("\xC6\xE0\xE1", small, sizeof small).status, TConvertStatus::TooSmall);
    char enough[6];
    const TConverted done = page->ToUtf8("\xC6\xE0\xE1", enough, sizeof enough);
    ASSERT_EQ(done.status, TConvertStatus::Done);
    EXPECT_EQ(std::string(enough, done.written), "Жаб");
}

// A converter keeps no state between calls: a text cut short does not spoil the next one.
TEST(CodePage, BrokenInputDoesNotSpoilTheNext) {
    const std::unique_ptr<TCodePage> page = TCodePage::Open("UTF-16LE");
    ASSERT_TRUE(page);
    char out[16];
    // Half a UTF-16 unit. The status must not be TooSmall, since a caller would then retry with
    // more room in vain.
    const TConverted broken = page->ToUtf8(std::string_view("A", 1), out, sizeof out);
    EXPECT_NE(broken.status, TConvertStatus::TooSmall);
    // The length is given because the text holds a zero byte. A leftover "A" would pair with "B"
    // into the unit 0x4241.
    const TConverted next = page->ToUtf8(std::string_view("B\0", 2), out, sizeof out);
    ASSERT_EQ(next.status, TConvertStatus::Done);
    EXPECT_EQ(std::string(out, next.written), "B");
}

TEST(SystemAnsiCodePage, OpensAndKeepsAscii) {
    // The page depends on the system, so only ASCII is compared.
    const std::unique_ptr<TCodePage> page = TCodePage::Open(SystemAnsiCodePage());
    ASSERT_TRUE(page);
    EXPECT_EQ(from(*page, "plain ASCII ~"), "plain ASCII ~");
}

} // namespace
} // namespace velto::platform
