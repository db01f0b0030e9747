#include "ConfigProfile.h"

#include "CodePage.h"
#include "EncryptTools.h"
#include "KeyStore.h"
#include "SecretBuffer.h"

#include <botan/mem_ops.h>

#include <array>
#include <charconv>

namespace velto {

namespace {

// ConfigKey is built for each use from the two integers and scrubbed right after.
class ConfigKeyText {
public:
    explicit ConfigKeyText(const KeyMaterial& keys) {
        // "%d%d": plain decimal, minus sign when negative, no padding.
        char* end = std::to_chars(FText.data(), FText.data() + FText.size(), keys.configKey1).ptr;
        end = std::to_chars(end, FText.data() + FText.size(), keys.configKey2).ptr;
        FLength = static_cast<std::size_t>(end - FText.data());
    }
    ~ConfigKeyText() { Botan::secure_scrub_memory(FText.data(), FText.size()); }
    ConfigKeyText(const ConfigKeyText&) = delete;
    ConfigKeyText& operator=(const ConfigKeyText&) = delete;

    std::string_view view() const { return {FText.data(), FLength}; }

private:
    std::array<char, 24> FText{};
    std::size_t FLength = 0;
};

} // namespace

std::string EncryptConfigValue(std::string_view clearValue) {
    const auto keys = InstalledKeys();
    const ConfigKeyText key(*keys);
    return TEncryptTools::EncryptString(TEncryptionMode::em3DES, clearValue, key.view(),
                                        AsText(keys->configSalt1), AsText(keys->configSalt2),
                                        THashAlgorythm::haSHA256);
}

std::string DecryptConfigValue(std::string_view storedText) {
    const auto keys = InstalledKeys();
    const ConfigKeyText key(*keys);
    return TEncryptTools::DecryptString(TEncryptionMode::em3DES, storedText, key.view(),
                                        AsText(keys->configSalt1), AsText(keys->configSalt2),
                                        THashAlgorythm::haSHA256);
}

bool IsRepresentableInAnsiCodePage(std::string_view text) {
    return codepage::RoundTrips(codepage::CodePage::Ansi, text);
}

} // namespace velto
