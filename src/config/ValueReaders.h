#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

// How far a hexadecimal number may go. Decimal numbers always keep to the signed 32-bit range.
enum class THexRange {
    Signed,  // as decimal ones: "$80000000" is refused
    AllBits, // any 32 bits, negated as unsigned: "$FFFFFFFF" is -1, "-$FFFFFFFF" is 1
};

// Integer text: optional leading blanks, "+" or "-", then decimal digits or hexadecimal digits
// after "$", "x" or "0x" (either case), nothing after the digits, within 32 bits as hexRange
// says. Nothing when the text is not such a number. Only ASCII digits count.
std::optional<std::int32_t> ParseInteger(std::string_view text, THexRange hexRange);

// Integer text of the file: ParseInteger within the signed range.
inline std::optional<std::int32_t> ReadInteger(std::string_view text) {
    return ParseInteger(text, THexRange::Signed);
}

inline std::int32_t ReadIntegerOr(std::string_view text, std::int32_t fallback) {
    return ReadInteger(text).value_or(fallback);
}

// Text comparison that ignores the case of the letters A to Z only (the root's children,
// "True"/"False" of a flag).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Flag text: a number (C notation, fraction and exponent allowed) is true when not zero;
// otherwise "True" or "False" in any letter case; anything else is false.
bool ReadFlag(std::string_view text);

} // namespace velto
