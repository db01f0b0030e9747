/*
 * Turns a value into a short printable tag that can be compared for equality, and recognises such
 * tags later. The constructor joins the installed key material into one buffer and derives the MAC
 * key from it once; each call then runs a value through that keyed MAC. Stored text takes a
 * separate, unkeyed hash path, and its different prefix keeps the two kinds from comparing equal.
 */
#include "config/model/ValueFingerprint.h"

#include "protection/KeyStore.h"
#include "protection/SecretBuffer.h"

#include <botan/hash.h>
#include <botan/hex.h>
#include <botan/kdf.h>
#include <botan/mac.h>
#include <botan/mem_ops.h>

#include <charconv>

namespace velto {

namespace {

constexpr std::string_view kPrefix = "fingerprint:";
constexpr std::string_view kStoredTextPrefix = "stored-text:";
// Must stay even: two digits come from each byte, so 12 digits take the first 6 bytes of a digest.
constexpr std::size_t kDigits = 12;

// Without the closing zero, the parts "1" and "23" would give the same bytes as "12" and "3".
void append(SecretBuffer& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0); // keeps the parts apart
}

// The longest number, "-2147483648", has 11 characters, so 16 always suffice and the conversion
// can't fail.
void append(SecretBuffer& out, std::int32_t number) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    append(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    Botan::secure_scrub_memory(digits, sizeof digits);
}

} // namespace

TValueFingerprinter::TValueFingerprinter()
    : FMac(Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)")) {
    const auto installed = InstalledKeys();
    const KeyMaterial& keys = *installed;
    SecretBuffer material;
    material.reserve(128);
    // The order of the parts is part of the derivation: changing it changes the fingerprints.
    append(material, keys.configKey1);
    append(material, keys.configKey2);
    append(material, {keys.configSalt1.data(), keys.configSalt1.size()});
    append(material, {keys.configSalt2.data(), keys.configSalt2.size()});
    append(material, {keys.legacyPassPhrase.data(), keys.legacyPassPhrase.size()});
    // A key of its own, so that a fingerprint can't be turned against the encryption's key.
    const auto kdf = Botan::KDF::create_or_throw("HKDF(SHA-256)");
    const std::string label = "velto-config value fingerprint 1";
    const Botan::secure_vector<std::uint8_t> key =
        kdf->derive_key(32, AsBytes(material), material.size(), nullptr, 0,
                        reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    FMac->set_key(key);
}

TValueFingerprinter::~TValueFingerprinter() {
    FMac->clear();
}

std::string TValueFingerprinter::operator()(std::string_view value) {
    FMac->update(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
    // Finishing also resets the MAC but keeps its key, so the next call starts afresh.
    const Botan::secure_vector<std::uint8_t> tag = FMac->final();
    return std::string(kPrefix) + Botan::hex_encode(tag.data(), kDigits / 2, false);
}

std::string StoredTextFingerprint(std::string_view storedText) {
    const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(reinterpret_cast<const std::uint8_t*>(storedText.data()), storedText.size());
    const Botan::secure_vector<std::uint8_t> digest = hash->final();
    return std::string(kStoredTextPrefix) + Botan::hex_encode(digest.data(), kDigits / 2, false);
}

bool IsFingerprint(std::string_view text) {
    // Text with neither prefix gets kPrefix here and fails the check below.
    const std::string_view prefix = text.starts_with(kStoredTextPrefix) ? kStoredTextPrefix : kPrefix;
    if (!text.starts_with(prefix) || text.size() != prefix.size() + kDigits) {
        return false;
    }
    for (const char c : text.substr(prefix.size())) {
        // Lower case only, as hex_encode writes with its last argument false.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace velto
