#pragma once

#ifndef VELTO_CONFIG_INTERNALS
#error "An internal header of the config layer: other layers include its public headers only"
#endif

#include "config/model/IntegerParsing.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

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
