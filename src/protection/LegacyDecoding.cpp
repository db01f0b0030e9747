/*
 * Decodes values in the legacy format: a marker byte, a selector byte for Blowfish or DES, then
 * Base64 text of the encrypted bytes. DecodeLegacyValue checks the two header bytes, sets up the
 * chosen cipher with the installed pass phrase, decrypts in place and converts the result from
 * Windows-1251 to UTF-8.
 */
#include "LegacyDecoding.h"

#include "Base64.h"
#include "BlockChaining.h"
#include "CipherFactory.h"
#include "CodePage.h"
#include "EncryptTools.h"
#include "Errors.h"
#include "KeyStore.h"
#include "SecretBuffer.h"

#include <cstdint>
#include <string>

namespace velto::internal {

namespace {

bool isMarker(std::uint8_t b) {
    return b == 0xEF || b == 0xF0 || b == 0xFA || b == 0xFF;
}

// Old writers picked any of four selector bytes per cipher; which one carries no meaning.
bool selectCipher(std::uint8_t b, TStringEncryptionMode& mode) {
    // For example, a header of 0xEF 0xBB means Blowfish and 0xEF 0xDE means DES.
    switch (b) {
    case 0xBB:
    case 0xBF:
    case 0xF8:
    case 0xFB:
        mode = TStringEncryptionMode::semBlowfish;
        return true;
    case 0xDE:
    case 0xED:
    case 0xF9:
    case 0xFD:
        mode = TStringEncryptionMode::semDES;
        return true;
    default:
        return false;
    }
}

[[noreturn]] void failDecode() {
    throw Exception("Unable to decode string!");
}

} // namespace

std::string DecodeLegacyValue(std::string_view text, bool base64Input) {
    SecretBuffer bytes;
    codepage::FromUtf8(codepage::CodePage::Windows1251, text, bytes);
    // This outer Base64 layer wraps the header too; the inner one decoded further down covers just
    // the body.
    if (base64Input) {
        SecretBuffer outer;
        base64::DecodeGroups(AsText(bytes), outer);
        bytes.swap(outer);
    }
    // An empty value decodes to an empty string, even when no keys are installed.
    if (bytes.empty()) {
        return {};
    }
    // The header is checked before any key material is touched: length, marker, selector.
    if (bytes.size() == 1) {
        failDecode();
    }
    if (!isMarker(static_cast<std::uint8_t>(bytes[0]))) {
        failDecode();
    }
    TStringEncryptionMode mode{};
    if (!selectCipher(static_cast<std::uint8_t>(bytes[1]), mode)) {
        failDecode();
    }

    // Throws EKeyFileError when no keys are installed. The shared pointer keeps the pass phrase
    // alive if others are installed meanwhile.
    const auto keys = InstalledKeys();
    CipherHandle cipher = CreateCipher(mode == TStringEncryptionMode::semDES ? TEncryptionMode::emDES
                                                                             : TEncryptionMode::emBlowfish);
    SetUpKey(cipher, GetHashClass(THashAlgorythm::haSHA1), AsText(keys->legacyPassPhrase));

    SecretBuffer plain;
    base64::DecodeGroups(AsText(bytes).substr(2), plain);
    Cfb8Decrypt(cipher.cipher(), AsBytes(plain), plain.size());

    SecretBuffer result;
    codepage::ToUtf8(codepage::CodePage::Windows1251, AsBytes(plain), plain.size(), result);
    return std::string(AsText(result));
}

} // namespace velto::internal
