#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

// Clear text of a stored protected value: decrypted from version 3 on, legacy-decoded below.
std::string DecodeConfigValue(std::int32_t Version, std::string_view StoredText);

// Whether a load turns the stored protected values into clear text, or leaves them as stored (for
// showing and comparing files without their key file: the model then holds the stored texts in
// place of the values, which only tell whether two files store the same).
enum class TProtectedValues { Decode, Skip };

} // namespace velto
