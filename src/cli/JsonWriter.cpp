#include "cli/JsonWriter.h"

#include <botan/mem_ops.h>

#include <algorithm>
#include <charconv>
#include <ostream>

namespace velto::cli {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// How many bytes at the start of the text form one well-formed UTF-8 character (`valid`), or,
// when they don't, how many to replace by one U+FFFD: the longest start of a well-formed
// sequence, at least one byte. A byte that breaks a sequence starts the next look.
struct Utf8Step {
    bool valid;
    std::size_t length;
};

Utf8Step utf8Step(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t following = 0;
    // The range of the second byte; every later one is 80..BF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        if (lead == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return {false, 1};
    }
    for (std::size_t i = 1; i <= following; ++i) {
        if (i >= text.size()) {
            return {false, i};
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            return {false, i};
        }
    }
    return {true, following + 1};
}

// Bytes copied as they are: printable ASCII but the quote and the backslash.
bool plain(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

} // namespace

JsonWriter::JsonWriter(std::ostream& out) : FOut(out), FBuffer(new char[kChunk]) {}

JsonWriter::~JsonWriter() {
    Botan::secure_scrub_memory(FBuffer.get(), FUsed);
}

void JsonWriter::finish() {
    flush();
}

void JsonWriter::flush() {
    FOut.write(FBuffer.get(), static_cast<std::streamsize>(FUsed));
    Botan::secure_scrub_memory(FBuffer.get(), FUsed);
    FUsed = 0;
}

void JsonWriter::putInChunks(std::string_view text) {
    while (!text.empty()) {
        if (FUsed == kChunk) {
            flush();
        }
        const std::size_t n = std::min(text.size(), kChunk - FUsed);
        std::memcpy(FBuffer.get() + FUsed, text.data(), n);
        FUsed += n;
        text.remove_prefix(n);
    }
}

void JsonWriter::lineBreakAndIndent(std::size_t depth) {
    static constexpr std::string_view kIndents = "\n                                ";
    if (1 + 2 * depth <= kIndents.size()) {
        return put(kIndents.substr(0, 1 + 2 * depth));
    }
    put('\n');
    for (std::size_t i = 0; i < depth; ++i) {
        put("  ");
    }
}

// An element of an array starts on a line of its own; a member of an object did so with its key.
void JsonWriter::beforeValue() {
    if (FLevels.empty() || FLevels.back().object) {
        return;
    }
    if (!FLevels.back().empty) {
        put(',');
    }
    FLevels.back().empty = false;
    lineBreakAndIndent(FLevels.size());
}

void JsonWriter::open(char bracket, bool object) {
    beforeValue();
    put(bracket);
    FLevels.push_back({object, true});
}

void JsonWriter::close(char bracket) {
    const bool empty = FLevels.back().empty;
    FLevels.pop_back();
    if (!empty) {
        lineBreakAndIndent(FLevels.size());
    }
    put(bracket);
}

void JsonWriter::beginObject() {
    open('{', true);
}

void JsonWriter::endObject() {
    close('}');
}

void JsonWriter::beginArray() {
    open('[', false);
}

void JsonWriter::endArray() {
    close(']');
}

void JsonWriter::key(std::string_view name) {
    if (!FLevels.back().empty) {
        put(',');
    }
    FLevels.back().empty = false;
    lineBreakAndIndent(FLevels.size());
    string(name);
    put(": ");
}

void JsonWriter::null() {
    beforeValue();
    put("null");
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    put(value ? "true" : "false");
}

void JsonWriter::number(std::int32_t value) {
    beforeValue();
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void JsonWriter::text(std::string_view value) {
    beforeValue();
    string(value);
}

void JsonWriter::string(std::string_view value) {
    put('"');
    while (!value.empty()) {
        std::size_t run = 0;
        while (run < value.size() && plain(static_cast<unsigned char>(value[run]))) {
            ++run;
        }
        put(value.substr(0, run));
        value.remove_prefix(run);
        if (value.empty()) {
            break;
        }
        const auto c = static_cast<unsigned char>(value[0]);
        if (c >= 0x80) {
            const Utf8Step step = utf8Step(value);
            put(step.valid ? value.substr(0, step.length) : kReplacement);
            value.remove_prefix(step.length);
            continue;
        }
        switch (c) {
        case '"':
            put("\\\"");
            break;
        case '\\':
            put("\\\\");
            break;
        case '\b':
            put("\\b");
            break;
        case '\t':
            put("\\t");
            break;
        case '\n':
            put("\\n");
            break;
        case '\f':
            put("\\f");
            break;
        case '\r':
            put("\\r");
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            put(std::string_view(escape, sizeof escape));
        }
        }
        value.remove_prefix(1);
    }
    put('"');
}

} // namespace velto::cli
