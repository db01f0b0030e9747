#pragma once

#include <botan/block_cipher.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace velto::internal {

// CBC with residual block termination: a short last block is XORed with the encryption of
// the chaining value, so the output is exactly as long as the input. The stored files use the
// encryption of an all-zero block as the initial vector (KeyedCipher makes it). Data may come
// in several pieces; every piece but the last must be a whole number of blocks.
class CbcResidualChain {
public:
    CbcResidualChain(const Botan::BlockCipher& cipher, const std::uint8_t* initialVector);
    ~CbcResidualChain();
    CbcResidualChain(const CbcResidualChain&) = delete;
    CbcResidualChain& operator=(const CbcResidualChain&) = delete;

    void encrypt(std::uint8_t* data, std::size_t size);
    void decrypt(std::uint8_t* data, std::size_t size);

private:
    void finishShortBlock(std::uint8_t* data, std::size_t size);

    const Botan::BlockCipher& FCipher;
    std::size_t FBlockSize;
    std::array<std::uint8_t, 16> FChain{};
};

// CFB with 8-bit feedback, decrypting; the shift register starts as the encryption of
// an all-zero block. Only the encrypting direction of the cipher is used.
void Cfb8Decrypt(const Botan::BlockCipher& cipher, std::uint8_t* data, std::size_t size);

} // namespace velto::internal
