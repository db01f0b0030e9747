/*
 * Checks that a configuration file gives the same Unicode text whatever encoding its bytes are in.
 * A test builds the document as UTF-8, encode turns it into the bytes of the case, and the result
 * goes to a temporary file, after a byte order mark if the case has one. LoadConfiguration then
 * reads that file, and the values are compared with UTF-8 literals.
 */
#include "config/model/ConfigurationData.h"
#include "platform/CodePages.h"
#include "support/TestFiles.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace velto {
namespace {

// UTF-8 text as code points; the test's own documents are valid UTF-8.
std::u32string codePoints(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells the length of the sequence, and the mask below keeps its payload
        // bits. For the bytes D0 A1 the length is 2 and the mask 0x1F, so D0 gives 0x10; adding
        // the six bits 0x21 of A1 gives U+0421.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

// Appends the lowest bytes of the unit in the order asked for: 0x0421 in two bytes becomes 21 04
// in little endian and 04 21 in big endian.
void putUnit(std::string& out, std::uint32_t unit, int bytes, bool bigEndian) {
    for (int k = 0; k < bytes; ++k) {
        const int shift = 8 * (bigEndian ? bytes - 1 - k : k);
        out.push_back(static_cast<char>((unit >> shift) & 0xFF));
    }
}

// The same document in another encoding: UTF-16 and UTF-32 written here, the others through the
// system's converter (whose bytes the platform suite pins to a table).
std::string encode(const std::string& utf8, const std::string& encoding) {
    if (encoding == "UTF-8") {
        return utf8;
    }
    // A name without BE at its end counts as little endian, so the cases spell out the byte order
    // in bytesAs.
    const bool bigEndian = encoding.ends_with("BE");
    if (encoding.starts_with("UTF-16")) {
        std::string out;
        for (char32_t c : codePoints(utf8)) {
            // A code point past 16 bits takes a surrogate pair, which carries the upper and lower
            // ten bits of what is left after subtracting 0x10000. U+1F600 leaves 0xF600, which
            // gives D83D and DE00.
            if (c >= 0x10000) {
                putUnit(out, 0xD800 + ((c - 0x10000) >> 10), 2, bigEndian);
                putUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, bigEndian);
            } else {
                putUnit(out, c, 2, bigEndian);
            }
        }
        return out;
    }
    if (encoding.starts_with("UTF-32")) {
        std::string out;
        for (char32_t c : codePoints(utf8)) {
            putUnit(out, c, 4, bigEndian);
        }
        return out;
    }
    const auto page = platform::TCodePage::Open(encoding);
    // An ASSERT macro can't be used in a function that returns a value, hence the separate return
    // before page is dereferenced.
    EXPECT_TRUE(page) << encoding;
    if (!page) {
        return {};
    }
    // The UTF-8 size is enough room for the single-byte encodings used here, as a character takes
    // at least one byte in UTF-8. The resize below cuts off the unused end.
    std::string out(utf8.size(), '\0');
    const platform::TConverted converted = page->FromUtf8(utf8, out.data(), out.size());
    EXPECT_EQ(converted.status, platform::TConvertStatus::Done) << encoding;
    out.resize(converted.written);
    return out;
}

struct EncodingCase {
    const char* label;
    // May differ from bytesAs: a case can declare plain UTF-16 and leave the byte order to the
    // mark, or use another name for the same code page.
    const char* declared; // encoding named in the declaration, or empty for none
    const char* bytesAs;  // encoding of the bytes
    std::string bom;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.label;
}

class FileEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(FileEncoding, ReadsTextAsUnicode) {
    const EncodingCase& c = GetParam();
    const std::string declaration =
        *c.declared ? std::string("<?xml version=\"1.0\" encoding=\"") + c.declared + "\"?>\n" : "";
    // The declaration is encoded together with the rest, while the byte order mark is added as raw
    // bytes. The Cyrillic text stands in both an element and an attribute, so both paths are
    // checked.
    const std::string document = declaration +
                                 "<RestServerConfiguration><ConnectionSettings><host>Сървър-1</host>"
                                 "</ConnectionSettings><DbConnections><E ID=\"1\" name=\"Главна\"/>"
                                 "</DbConnections></RestServerConfiguration>";
    test::TempFolder folder;
    test::WriteFile(folder / "c.xml", c.bom + encode(document, c.bytesAs));
    TRestServerConfiguration configuration;
    configuration.LoadConfiguration((folder / "c.xml").string());
    EXPECT_EQ(configuration.ServerConnectionSettings().Host(), "Сървър-1");
    EXPECT_EQ(configuration.GetDbSettings(1).Name(), "Главна");
}

// The UTF-32 mark is built with an explicit length because it holds zero bytes, at which a plain C
// string would end. Its first two bytes equal the UTF-16LE mark, so two bytes can't tell these
// encodings apart.
INSTANTIATE_TEST_SUITE_P(Cases, FileEncoding,
                         ::testing::Values(EncodingCase{"utf8", "UTF-8", "UTF-8", ""},
                                           EncodingCase{"utf8_no_declaration", "", "UTF-8", ""},
                                           EncodingCase{"utf8_bom", "UTF-8", "UTF-8", "\xEF\xBB\xBF"},
                                           EncodingCase{"utf16le_bom", "UTF-16", "UTF-16LE", "\xFF\xFE"},
                                           EncodingCase{"utf16be_bom", "UTF-16", "UTF-16BE", "\xFE\xFF"},
                                           EncodingCase{"utf32le_bom", "UTF-32", "UTF-32LE",
                                                        std::string("\xFF\xFE\x00\x00", 4)},
                                           EncodingCase{"windows1251", "windows-1251", "windows-1251", ""},
                                           EncodingCase{"cp1251_lower", "cp1251", "windows-1251", ""},
                                           EncodingCase{"iso8859_5", "ISO-8859-5", "ISO-8859-5", ""},
                                           EncodingCase{"koi8r", "KOI8-R", "KOI8-R", ""}),
                         test::NameFromLabel());

// A UTF-16 file whose length is odd: the stray last byte is left out, as a unit it doesn't
// complete.
TEST(Utf16File, StrayLastByteIsLeftOut) {
    const std::string document = "<RestServerConfiguration><ConnectionSettings><host>h</host>"
                                 "</ConnectionSettings></RestServerConfiguration>";
    test::TempFolder folder;
    // The document is ASCII, so n characters make 2n bytes; with the two-byte mark and the x the
    // file has 2n + 3, which is odd.
    test::WriteFile(folder / "c.xml", "\xFF\xFE" + encode(document, "UTF-16LE") + "x");
    TRestServerConfiguration configuration;
    configuration.LoadConfiguration((folder / "c.xml").string());
    EXPECT_EQ(configuration.ServerConnectionSettings().Host(), "h");
}

} // namespace
} // namespace velto
