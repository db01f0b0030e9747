#include "config/model/ConfigurationData.h"
#include "support/TestFiles.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>

#include <unicode/ucnv.h>

namespace velto {
namespace {

// The same document in another encoding, made with ICU.
std::string encode(const std::string& utf8, const char* encoding) {
    UErrorCode err = U_ZERO_ERROR;
    std::string out(utf8.size() * 4 + 8, '\0');
    const int32_t n = ucnv_convert(encoding, "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                                   utf8.data(), static_cast<int32_t>(utf8.size()), &err);
    EXPECT_FALSE(U_FAILURE(err)) << encoding;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

struct EncodingCase {
    const char* label;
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
    test::WriteFile(folder / "c.xml", "\xFF\xFE" + encode(document, "UTF-16LE") + "x");
    TRestServerConfiguration configuration;
    configuration.LoadConfiguration((folder / "c.xml").string());
    EXPECT_EQ(configuration.ServerConnectionSettings().Host(), "h");
}

} // namespace
} // namespace velto
