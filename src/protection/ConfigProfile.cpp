/*
 * Encrypts and decrypts configuration values under the installed keys. Each call takes one lease
 * that supplies cipher, salts and first block together, and leaves the conversion to the value
 * text functions. A load can keep a value's stored text through the second decrypt form, and the
 * matching encrypt form hands it back while the key generation is unchanged.
 */
#include "protection/ConfigProfile.h"

#include "protection/CodePage.h"
#include "protection/KeyFile.h"
#include "protection/SecretBuffer.h"
#include "protection/internal/EncryptedValue.h"
#include "protection/internal/ProfileCipher.h"

namespace velto {

std::string EncryptConfigValue(std::string_view clearValue) {
    const internal::ProfileCipherLease profile;
    return internal::EncryptValueText(profile.cipher(), clearValue, AsText(profile.keys().configSalt1),
                                      AsText(profile.keys().configSalt2), profile.firstBlock());
}

std::string DecryptConfigValue(std::string_view storedText) {
    const internal::ProfileCipherLease profile;
    return internal::DecryptValueText(profile.cipher(), storedText, AsText(profile.keys().configSalt1),
                                      AsText(profile.keys().configSalt2), nullptr, profile.firstBlock());
}

std::string DecryptConfigValue(std::string_view storedText, TStoredValueText& kept) {
    const internal::ProfileCipherLease profile;
    bool reproducible = false;
    std::string value =
        internal::DecryptValueText(profile.cipher(), storedText, AsText(profile.keys().configSalt1),
                                   AsText(profile.keys().configSalt2), &reproducible, profile.firstBlock());
    // Reached only when decryption didn't throw, so after an error `kept` still holds what it held
    // before. The generation comes from the lease that decrypted the text.
    kept =
        reproducible ? TStoredValueText{std::string(storedText), profile.generation()} : TStoredValueText{};
    return value;
}

std::string EncryptConfigValue(std::string_view clearValue, const TStoredValueText& kept) {
    const internal::ProfileCipherLease profile;
    // Text kept at generation 3 is returned at 3 but encrypted anew at 4. `clearValue` isn't
    // compared with it.
    if (!kept.text.empty() && kept.keys == profile.generation()) {
        return kept.text;
    }
    return internal::EncryptValueText(profile.cipher(), clearValue, AsText(profile.keys().configSalt1),
                                      AsText(profile.keys().configSalt2), profile.firstBlock());
}

bool IsRepresentableInAnsiCodePage(std::string_view text) {
    return codepage::RoundTrips(codepage::CodePage::Ansi, text);
}

} // namespace velto
