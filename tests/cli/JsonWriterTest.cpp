// The streaming writer against nlohmann::json's own dump(2, ' ', false, replace), which `show`
// printed before the writer existed: the same documents must give the same bytes, and the tree
// builder must give back the document it was told.
#include "cli/JsonWriter.h"
#include "JsonTreeBuilder.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace velto::cli {
namespace {

using Json = nlohmann::ordered_json;

std::string dumped(const Json& json) {
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Tells a tree piece by piece, as DescribeConfiguration tells a configuration.
void tell(const Json& json, JsonEvents& events) {
    if (json.is_object()) {
        events.beginObject();
        for (const auto& [name, value] : json.items()) {
            // The name goes first because a listener such as JsonTreeBuilder stores the next value
            // under the last key it heard.
            events.key(name);
            tell(value, events);
        }
        events.endObject();
    } else if (json.is_array()) {
        events.beginArray();
        for (const Json& element : json) {
            tell(element, events);
        }
        events.endArray();
    } else if (json.is_boolean()) {
        events.boolean(json.get<bool>());
    } else if (json.is_number_integer()) {
        // This branch also takes unsigned numbers, and get() narrows without a check, so a
        // document used here must keep its numbers within INT32_MIN to INT32_MAX.
        events.number(json.get<std::int32_t>());
    } else if (json.is_string()) {
        events.text(json.get_ref<const std::string&>());
    } else {
        // Anything the branches above do not take ends here. A floating-point number would be told
        // as null and the comparison with the dump would fail.
        events.null();
    }
}

std::string written(const Json& json) {
    std::ostringstream out;
    JsonWriter writer(out);
    tell(json, writer);
    writer.finish();
    return out.str();
}

struct DocumentCase {
    const char* label;
    Json document;
};

// GoogleTest finds this overload by the argument's type and prints the label in its messages
// instead of the bytes of the struct.
void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.label;
}

class Documents : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(Documents, WriterGivesTheDumpAndTheBuilderTheTree) {
    const Json& document = GetParam().document;
    EXPECT_EQ(written(document), dumped(document));
    JsonTreeBuilder builder;
    tell(document, builder);
    const Json built = builder.take();
    EXPECT_EQ(built, document);
    EXPECT_EQ(dumped(built), dumped(document)); // the member order too
}

// nlohmann reads a brace list as an object when each element is a pair that starts with a string,
// so {{"host", "SRV01"}, {"port", 8888}} is an object. Arrays are spelled Json::array to keep them
// out of that rule. INT32_MIN and INT32_MAX are the ends of what number() can be told.
INSTANTIATE_TEST_SUITE_P(
    Cases, Documents,
    ::testing::Values(
        DocumentCase{"empty object", Json::object()}, DocumentCase{"empty array", Json::array()},
        DocumentCase{"scalars alone", Json::array({nullptr, true, false, 0, -1, INT32_MIN, INT32_MAX, ""})},
        DocumentCase{"empty containers inside",
                     Json{{"a", Json::object()}, {"b", Json::array()}, {"c", Json::array({Json::object()})}}},
        DocumentCase{"nested", Json{{"version", 3},
                                    {"changed", false},
                                    {"connectionSettings", {{"host", "SRV01"}, {"port", 8888}}},
                                    {"dbConnections", Json::array({Json{{"id", 1}, {"password", nullptr}},
                                                                   Json{{"id", 2}, {"name", "Архив"}}})}}},
        DocumentCase{"deep", Json::array({Json::array({Json::array({Json{{"x", Json::array({1})}}})})})},
        DocumentCase{"keys that need escapes", Json{{"a\"b", 1}, {"c\\d\n", 2}, {"Ключ", 3}}}),
    test::NameFromLabel());

struct TextCase {
    const char* label;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

class Texts : public ::testing::TestWithParam<TextCase> {};

// A string alone is a whole document, so tell() makes a single text() call and only the escaping
// is compared.
TEST_P(Texts, WriterEscapesAsTheDump) {
    const Json text = GetParam().text;
    EXPECT_EQ(written(text), dumped(text));
}

// Gives 33 characters: 0x00 to 0x1F, which JSON requires to be escaped, and 0x7F, which it does
// not. The first is a NUL, so the text has to be built as a std::string; a literal taken as a C
// string would end there.
std::string allControlCharacters() {
    std::string text;
    for (char c = 0; c < 0x20; ++c) {
        text += c;
    }
    return text + '\x7F';
}

// Some of the bytes worked out: C0 AF is '/' in two bytes where one is enough, ED A0 80 and ED BF
// BF would be the surrogates U+D800 and U+DFFF, and F4 90 80 80 would be U+110000. In E2 28 A1 the
// 28 is a plain '(', which must survive the broken sequence around it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Texts,
    ::testing::Values(TextCase{"empty", ""}, TextCase{"plain", "SRV01 C:/Logs/rest.log"},
                      TextCase{"quote and backslash", "C:\\Certs\\\"root\".pem\\"},
                      TextCase{"control characters", allControlCharacters()},
                      TextCase{"every length of character", "a\u00e9\u0431\u65e5\U0001F600\u2028z"},
                      TextCase{"invalid single bytes", "a\x80 b\xBF c\xC0 d\xC1 e\xF5 f\xFF g"},
                      TextCase{"overlong forms", "\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF"},
                      TextCase{"surrogates and beyond U+10FFFF",
                               "\xED\xA0\x80 \xED\xBF\xBF \xF4\x90\x80\x80"},
                      TextCase{"sequences cut short", "\xE2\x82 \xF0\x9F\x98 \xC3"},
                      TextCase{"sequence broken by a valid character", "\xE2\x28\xA1 \xF0\x9F\x41\x80"},
                      TextCase{"cut at the end", "abc\xF0\x9F\x98"},
                      TextCase{"longer than a chunk", std::string(40000, 'x') + "\"\xD0\x91\n" +
                                                          std::string(40000, '\\') + "\xE2\x82"}),
    test::NameFromLabel());

// Short texts of bytes chosen to meet every rule of the escaping and the UTF-8 check, from a
// fixed seed so that every run sees the same texts.
TEST(JsonWriterTexts, RandomTextsGiveTheDump) {
    // Many of these sit on the edges of the UTF-8 rules: after E0 the second byte starts at A0,
    // after ED it ends at 9F, after F0 it starts at 90 and after F4 it ends at 8F. C0, F5 and FF
    // never occur in valid text.
    const unsigned char alphabet[] = {'a',  '"',  '\\', 0x00, 0x08, 0x1F, 0x20, 0x7F, 0x80,
                                      0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                      0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> length(0, 10);
    // Both ends of the distribution are included, hence the minus one to stay inside the array.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    for (int i = 0; i < 20000; ++i) {
        std::string text(length(random), ' ');
        for (char& c : text) {
            c = static_cast<char>(alphabet[pick(random)]);
        }
        const Json json = text;
        ASSERT_EQ(written(json), dumped(json)) << "text " << ::testing::PrintToString(text);
    }
}

} // namespace
} // namespace velto::cli
