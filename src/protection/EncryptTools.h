#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace velto {

enum class TEncryptionMode : std::uint8_t {
    emDES = 0,
    em3DES = 1,
    emBlowfish = 2,
    emTwofish = 3,
    emRijndael = 4
};
enum class THashAlgorythm : std::uint8_t { haSHA1 = 0, haSHA256 = 1, haSHA512 = 2, haRIPEMD160 = 3 };
enum class TStringEncryptionMode : std::uint8_t { semDES = 0, semBlowfish = 1 };

// Value protection. Texts are UTF-8; the byte forms (ANSI code page, Windows-1251)
// are produced inside. Class-level operations only.
class TEncryptTools {
public:
    TEncryptTools() = delete;

    static std::string EncryptString(TEncryptionMode Mode, std::string_view Value, std::string_view Key,
                                     std::string_view Salt1, std::string_view Salt2, THashAlgorythm HashType);
    // Throws EEncodingError "TEncryptTools.DecryptString: invalid encrypted value".
    static std::string DecryptString(TEncryptionMode Mode, std::string_view Value, std::string_view Key,
                                     std::string_view Salt1, std::string_view Salt2, THashAlgorythm HashType);

    static std::uint32_t EncryptStream(TEncryptionMode Mode, std::istream& InStream, std::ostream& OutStream,
                                       std::string_view Pwd, THashAlgorythm HashType);
    static std::uint32_t DecryptStream(TEncryptionMode Mode, std::istream& InStream, std::ostream& OutStream,
                                       std::string_view Pwd, THashAlgorythm HashType);

    // Legacy encoded value of old files; uses the installed legacy pass phrase (KeyStore.h).
    // Throws Exception "Unable to decode string!".
    static std::string DecodeString(std::string_view Str, bool Base64Input);
};

} // namespace velto
