#pragma once

#include "SecretBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto::base64 {

// Standard alphabet with "=" padding and a CR LF after every 19th complete group
// (57 input bytes), also at the very end; the padded last group never gets one.
// This is the layout of the encrypted value texts in the configuration files.
void AppendWithLineBreaks(std::string& text, const std::uint8_t* data, std::size_t size);

// The decoders write into a SecretBuffer: what they decode is deciphered in place.

// Reader of encrypted value texts: every character outside the alphabet is skipped
// ("=" included), so line breaks, indentation and padding don't matter. Never fails.
void DecodeSkipping(std::string_view text, SecretBuffer& bytes);

// Reader of legacy values: strict groups of four, "=" as a pad mark that does not end
// the text, a trailing partial group dropped. Never fails; malformed groups give zero bits.
void DecodeGroups(std::string_view text, SecretBuffer& bytes);

} // namespace velto::base64
