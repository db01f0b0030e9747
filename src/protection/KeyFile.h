#pragma once

#include "protection/SecretBuffer.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace velto {

// Key material read from a key file. Never printed, logged or put in a message.
struct KeyMaterial {
    std::int32_t configKey1 = 0;
    std::int32_t configKey2 = 0;
    SecretBuffer configSalt1;      // 12 printable ASCII characters
    SecretBuffer configSalt2;      // 12 printable ASCII characters
    SecretBuffer legacyPassPhrase; // UTF-8 text; exactly 55 bytes in Windows-1251
    std::string ansiCodePage = "windows-1251";
};

// Parses a UTF-8 key file of "name = value" lines; a line starting with "#" is a comment,
// blanks around a value are dropped unless it stands in double quotes. Throws EKeyFileError naming the file
// and, for a bad line, the key (never the value); a file that is not regular or is larger than
// 64 KiB is refused without being read.
KeyMaterial LoadKeyFile(const std::filesystem::path& file);

} // namespace velto
