#include "ConfigProfile.h"

#include "CodePage.h"
#include "EncryptedValue.h"
#include "KeyFile.h"
#include "ProfileCipher.h"
#include "SecretBuffer.h"

namespace velto {

std::string EncryptConfigValue(std::string_view clearValue) {
    const internal::ProfileCipherLease profile;
    return internal::EncryptValueText(profile.cipher(), clearValue, AsText(profile.keys().configSalt1),
                                      AsText(profile.keys().configSalt2), profile.firstBlock());
}

std::string DecryptConfigValue(std::string_view storedText) {
    const internal::ProfileCipherLease profile;
    return internal::DecryptValueText(profile.cipher(), storedText, AsText(profile.keys().configSalt1),
                                      AsText(profile.keys().configSalt2));
}

bool IsRepresentableInAnsiCodePage(std::string_view text) {
    return codepage::RoundTrips(codepage::CodePage::Ansi, text);
}

} // namespace velto
