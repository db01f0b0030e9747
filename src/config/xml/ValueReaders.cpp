/*
 * Reads integers and flags from text by hand-written scans that depend on no locale. ReadFlag
 * first tries the text as a number and only then as the word "true", while ParseInteger goes
 * through its digits with digitValue and reports unusable text as an empty optional. The functions
 * share no state.
 */
#include "config/internal/ValueReaders.h"

#include <cstddef>

namespace velto {

namespace {

// A character that is no digit of the base gives -1: 'a' is 10 in base 16 but -1 in base 10.
int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when the text is a number: blanks, sign, digits with an optional fraction, an
// optional exponent, blanks. *nonZero tells whether any mantissa digit is not 0.
bool readNumber(std::string_view s, bool* nonZero) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    // Counts digits on both sides of the point, so "5." and ".5" are numbers and "." is not.
    std::size_t digits = 0;
    *nonZero = false;
    auto mantissa = [&] {
        for (; i < s.size() && isDigit(s[i]); ++i, ++digits) {
            *nonZero |= s[i] != '0';
        }
    };
    mantissa();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa();
    }
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
        }
        // An exponent mark needs digits: "1e" and "1e+" are refused.
        if (i == start) {
            return false;
        }
    }
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    return i == s.size();
}

} // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Blanks may lead but not follow, unlike in readNumber: " 12" gives 12, "12 " gives nothing.
// "$1F", "x1F" and "0x1F" all give 31, and a prefix or sign alone gives nothing.
std::optional<std::int32_t> ParseInteger(std::string_view s, THexRange hexRange) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i++] == '-';
    }
    int base = 10;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size()) {
        return std::nullopt;
    }
    // With AllBits "$FFFFFFFF" passes and becomes -1. Otherwise the negative side reaches one
    // further: "-2147483648" passes, "2147483648" doesn't.
    const std::uint64_t limit = base == 16 && hexRange == THexRange::AllBits ? 0xFFFFFFFFull
                                : negative                                   ? 0x80000000ull
                                                                             : 0x7FFFFFFFull;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const int d = digitValue(s[i], base);
        if (d < 0) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Testing after each digit keeps the 64-bit value from overflowing, however long the text
        // is.
        if (value > limit) {
            return std::nullopt;
        }
    }
    auto bits = static_cast<std::uint32_t>(value);
    if (negative) {
        // Negated as unsigned, because 0x80000000 has no positive counterpart in 32 signed bits.
        bits = 0u - bits;
    }
    return static_cast<std::int32_t>(bits);
}

bool ReadFlag(std::string_view text) {
    bool nonZero = false;
    if (readNumber(text, &nonZero)) {
        // nonZero counts only once the whole text has proved a number: "0.0" is false and "-2"
        // true, but "1x" sets nonZero, fails as a number and ends up false.
        return nonZero;
    }
    return EqualsIgnoringAsciiCase(text, "true");
}

} // namespace velto
