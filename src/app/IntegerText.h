#pragma once

#include <QString>

#include <cstdint>

namespace velto {

// The platform's integer syntax: leading blanks, an optional sign, decimal digits, or hexadecimal
// after "$", "x" or "0x"; the whole text must convert and fit 32 bits.
// Throws EConvertError "'TEXT' is not a valid integer value".
std::int32_t StrToInt(const QString& text);

} // namespace velto
