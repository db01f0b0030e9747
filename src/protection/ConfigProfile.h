#pragma once

#include <string>
#include <string_view>

namespace velto {

// The fixed profile of every protected value in the configuration file:
// triple DES, SHA-256, ConfigKey and the two salts from the installed keys.
std::string EncryptConfigValue(std::string_view clearValue);
std::string DecryptConfigValue(std::string_view storedText);

// A value's text as a file stores it, kept by a load when encrypting the value again gives exactly
// this text: a save writes it as it is, instead of encrypting anew, while the same keys are
// installed. Encrypting is most of what a save of a large file costs.
struct TStoredValueText {
    std::string text; // empty: nothing kept
    unsigned keys = 0;
};

// DecryptConfigValue; `kept` gets the stored text when it can be written again as it is, and is
// emptied otherwise.
std::string DecryptConfigValue(std::string_view storedText, TStoredValueText& kept);
// EncryptConfigValue, or kept's text when it was kept under the keys installed now. The caller
// empties `kept` whenever the value changes.
std::string EncryptConfigValue(std::string_view clearValue, const TStoredValueText& kept);

// True when every character of the UTF-8 text exists in the ANSI code page, so that
// encrypting it does not replace anything with "?".
bool IsRepresentableInAnsiCodePage(std::string_view text);

} // namespace velto
