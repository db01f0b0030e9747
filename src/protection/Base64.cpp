/*
 * Converts between bytes and Base64 text through two constant tables, the alphabet and its
 * inverse, which is built at compile time. The encoder appends to text the caller already has,
 * while both decoders replace what their buffer held. The decoders share one lookup but differ on
 * characters without a value: one skips them, the other keeps strict positions in groups of four.
 */
#include "Base64.h"

#include <array>

namespace velto::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kNotInAlphabet = -1;
constexpr std::int8_t kPad = -2;
constexpr std::size_t kGroupsPerLine = 19;

// Alphabet characters map to 0..63 and all others to negative marks, so a single "v < 0" test
// catches both foreign characters and "=".
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) {
        v = kNotInAlphabet;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    table['='] = kPad;
    return table;
}

constexpr std::array<std::int8_t, 256> kDecode = makeDecodeTable();

// The cast keeps bytes from 0x80 up, which are negative where char is signed, from indexing before
// the table.
inline std::int8_t lookup(char c) {
    return kDecode[static_cast<unsigned char>(c)];
}

} // namespace

void AppendWithLineBreaks(std::string& text, const std::uint8_t* data, std::size_t size) {
    const std::size_t start = text.size();
    // This must be the exact final length, since the code below writes through a raw pointer: 58
    // bytes give 20 groups and one line break, 80 + 2 = 82 characters.
    text.resize(start + (size + 2) / 3 * 4 + size / 57 * 2);
    char* out = text.data() + start;
    std::size_t i = 0;
    for (std::size_t group = 1; i + 3 <= size; ++group, i += 3) {
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
        if (group % kGroupsPerLine == 0) {
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    if (const std::size_t rest = size - i; rest > 0) {
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (rest == 2 ? std::uint32_t{data[i + 1]} << 8 : 0);
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
}

void DecodeSkipping(std::string_view text, SecretBuffer& bytes) {
    // Sized for the most the text can give, then cut to what it gave.
    bytes.resize(text.size() / 4 * 3 + 2);
    char* out = bytes.data();
    std::uint32_t acc = 0;
    int count = 0;
    for (char c : text) {
        const std::int8_t v = lookup(c);
        if (v < 0) {
            continue;
        }
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            *out++ = static_cast<char>(acc >> 16);
            *out++ = static_cast<char>(acc >> 8);
            *out++ = static_cast<char>(acc);
            acc = 0;
            count = 0;
        }
    }
    // Two left-over characters hold 12 bits and give one byte, three hold 18 bits and give two. A
    // single one has only 6 bits and is dropped.
    if (count == 2) {
        *out++ = static_cast<char>(acc >> 4);
    } else if (count == 3) {
        *out++ = static_cast<char>(acc >> 10);
        *out++ = static_cast<char>(acc >> 2);
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
}

void DecodeGroups(std::string_view text, SecretBuffer& bytes) {
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    // A character outside the alphabet, or a pad mark where a value must stand, counts as zero.
    auto value = [](std::int8_t v) { return v < 0 ? 0u : static_cast<unsigned>(v); };
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
        const std::int8_t c0 = lookup(text[i]);
        const std::int8_t c1 = lookup(text[i + 1]);
        const std::int8_t c2 = lookup(text[i + 2]);
        const std::int8_t c3 = lookup(text[i + 3]);
        bytes.push_back(static_cast<char>(((value(c0) << 2) | (value(c1) >> 4)) & 0xFF));
        // The pad ends this group only: "QQ==QUI=" gives "A" and then "AB".
        if (c2 == kPad) {
            continue;
        }
        bytes.push_back(static_cast<char>(((value(c1) << 4) | (value(c2) >> 2)) & 0xFF));
        if (c3 == kPad) {
            continue;
        }
        bytes.push_back(static_cast<char>(((value(c2) << 6) | value(c3)) & 0xFF));
    }
}

} // namespace velto::base64
