#pragma once

#ifndef VELTO_CONFIG_INTERNALS
#error "An internal header of the config layer: other layers include its public headers only"
#endif

#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

// Integer text of the file: optional leading blanks, "+" or "-", then decimal digits or
// hexadecimal digits after "$", "x" or "0x" (either case), nothing after the digits, and
// within the signed 32-bit range. Nothing when the text is not readable.
std::optional<std::int32_t> ReadInteger(std::string_view text);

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
