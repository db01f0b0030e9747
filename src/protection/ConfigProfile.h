#pragma once

#include <string>
#include <string_view>

namespace velto {

// The fixed profile of every protected value in the configuration file:
// triple DES, SHA-256, ConfigKey and the two salts from the installed keys.
std::string EncryptConfigValue(std::string_view clearValue);
std::string DecryptConfigValue(std::string_view storedText);

// True when every character of the UTF-8 text exists in the ANSI code page, so that
// encrypting it does not replace anything with "?".
bool IsRepresentableInAnsiCodePage(std::string_view text);

} // namespace velto
