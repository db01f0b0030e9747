#pragma once

#ifndef VELTO_PROTECTION_INTERNALS
#error "An internal header of the protection layer: other layers include its public headers only"
#endif

#include "protection/internal/CipherFactory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velto::internal {

// A first plaintext block and its cipher block. Every value of a profile starts with the same
// salt under the same initial vector, so its first cipher block is the same too and is worked
// out once; a value whose first block differs is enciphered in full.
struct TKnownFirstBlock {
    std::array<std::uint8_t, 16> plain{};
    std::array<std::uint8_t, 16> cipher{};
};

// The encrypted value text: Salt1 + value + Salt2 in the ANSI code page, enciphered in CBC with
// residual block termination, as Base64 with a CR LF after every 57 bytes.
std::string EncryptValueText(const KeyedCipher& keyed, std::string_view value, std::string_view salt1,
                             std::string_view salt2, const TKnownFirstBlock* knownFirstBlock = nullptr);

// The first block of every value that Salt1 starts, for EncryptValueText; nothing when Salt1 is
// shorter than a block.
std::optional<TKnownFirstBlock> FirstBlockOf(const KeyedCipher& keyed, std::string_view salt1);

// The value between the salts. Throws EEncodingError
// "TEncryptTools.DecryptString: invalid encrypted value" when they are not in place. With
// `reproducible`, also says whether EncryptValueText of the value gives `text` back byte for byte
// (not so for another Base64 layout, or for bytes that the code page does not convert back).
// A value that starts with `knownFirstBlock`'s cipher block is deciphered from its second block.
std::string DecryptValueText(const KeyedCipher& keyed, std::string_view text, std::string_view salt1,
                             std::string_view salt2, bool* reproducible = nullptr,
                             const TKnownFirstBlock* knownFirstBlock = nullptr);

} // namespace velto::internal
