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

} // namespace velto
