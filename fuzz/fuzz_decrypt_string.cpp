// Decrypts arbitrary stored texts: with the configuration profile, and with every mode and
// hash the first byte picks, keyed with the test keys.
#include "FuzzSupport.h"
#include "protection/ConfigProfile.h"
#include "protection/EncryptTools.h"
#include "protection/Errors.h"
#include "protection/KeyStore.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velto;
    fuzz::InstallTestKeysOnce();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // A value that decrypts must come back from its own encryption.
        const std::string clear = DecryptConfigValue(text);
        if (IsRepresentableInAnsiCodePage(clear) && DecryptConfigValue(EncryptConfigValue(clear)) != clear) {
            std::abort();
        }
    } catch (const Exception&) {
    }
    if (size == 0) {
        return 0;
    }
    const auto mode = static_cast<TEncryptionMode>(data[0] % 5);
    const auto hash = static_cast<THashAlgorythm>(data[0] / 5 % 4);
    const auto keys = InstalledKeys();
    const std::string key = std::to_string(keys->configKey1) + std::to_string(keys->configKey2);
    const std::string_view salt1(keys->configSalt1.data(), keys->configSalt1.size());
    const std::string_view salt2(keys->configSalt2.data(), keys->configSalt2.size());
    try {
        const std::string clear = TEncryptTools::DecryptString(mode, text.substr(1), key, salt1, salt2, hash);
        if (IsRepresentableInAnsiCodePage(clear) &&
            TEncryptTools::DecryptString(mode,
                                         TEncryptTools::EncryptString(mode, clear, key, salt1, salt2, hash),
                                         key, salt1, salt2, hash) != clear) {
            std::abort();
        }
    } catch (const Exception&) {
    }
    return 0;
}
