#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Botan {
class MessageAuthenticationCode;
}

namespace velto {

// Short keyed fingerprints of protected values, for telling whether a value changed without
// showing it: HMAC-SHA-256 under a key derived (HKDF-SHA-256) from the installed key material,
// the first 12 hex digits. Without the key material a fingerprint says nothing about the value.
class TValueFingerprinter {
public:
    // Throws EKeyFileError when no keys are installed.
    TValueFingerprinter();
    ~TValueFingerprinter();
    TValueFingerprinter(const TValueFingerprinter&) = delete;
    TValueFingerprinter& operator=(const TValueFingerprinter&) = delete;

    // "fingerprint:" followed by 12 hex digits.
    std::string operator()(std::string_view value);

private:
    std::unique_ptr<Botan::MessageAuthenticationCode> FMac;
};

// A fingerprint of the text a file stores for a protected value, for files read without keys:
// "stored-text:" followed by the first 12 hex digits of its SHA-256. The stored text is in the
// file already, so no key is needed to hide it; it changes with the value, and also with the keys
// and the version of the file.
std::string StoredTextFingerprint(std::string_view storedText);

// Whether the text has the form of either fingerprint (so it can't be mistaken for a value).
bool IsFingerprint(std::string_view text);

} // namespace velto
