/*
 * Runs a block cipher over a buffer in place, either with block chaining or with byte-wise
 * feedback. The chaining class carries the last cipher block from call to call in FChain, so one
 * object serves one direction of one text. A short tail uses that value up, so nothing may follow
 * it. The feedback function keeps its state in locals and needs the whole text in one call.
 */
#include "BlockChaining.h"

#include <botan/mem_ops.h>

#include <algorithm>
#include <cstring>

namespace velto::internal {

namespace {

inline void xorInto(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] ^= in[i];
    }
}

// One block of 8 or 16 bytes, a word at a time.
inline void xorBlock(std::uint8_t* out, const std::uint8_t* in, std::size_t blockSize) {
    for (std::size_t i = 0; i < blockSize; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, out + i, 8);
        std::memcpy(&b, in + i, 8);
        a ^= b;
        std::memcpy(out + i, &a, 8);
    }
}

// Blocks decrypted per call of decrypt_n: lets the cipher interleave blocks.
constexpr std::size_t kDecryptBatchBytes = 512;

} // namespace

// Only a reference to the cipher is kept, so it must outlive this object and stay keyed. Its block
// size may not exceed the 16 bytes of FChain.
CbcResidualChain::CbcResidualChain(const Botan::BlockCipher& cipher, const std::uint8_t* initialVector)
    : FCipher(cipher), FBlockSize(cipher.block_size()) {
    std::memcpy(FChain.data(), initialVector, FBlockSize);
}

CbcResidualChain::~CbcResidualChain() {
    Botan::secure_scrub_memory(FChain.data(), FChain.size());
}

// XOR with the same bytes undoes itself, so both directions run the cipher forwards here.
void CbcResidualChain::finishShortBlock(std::uint8_t* data, std::size_t size) {
    FCipher.encrypt(FChain.data());
    xorInto(data, FChain.data(), size);
}

void CbcResidualChain::encrypt(std::uint8_t* data, std::size_t size) {
    const std::size_t b = FBlockSize;
    std::size_t i = 0;
    // The previous cipher block stays in place in the buffer; FChain takes the last one.
    const std::uint8_t* previous = FChain.data();
    for (; i + b <= size; i += b) {
        xorBlock(data + i, previous, b);
        FCipher.encrypt(data + i);
        previous = data + i;
    }
    // Without a whole block FChain already holds the right value, and memcpy must not copy a range
    // onto itself.
    if (previous != FChain.data()) {
        std::memcpy(FChain.data(), previous, b);
    }
    if (i < size) {
        finishShortBlock(data + i, size - i);
    }
}

void CbcResidualChain::decrypt(std::uint8_t* data, std::size_t size) {
    const std::size_t b = FBlockSize;
    // For 1000 bytes in 16-byte blocks, 992 are whole and go in batches of 512 and 480; the last 8
    // are the short tail.
    const std::size_t whole = size / b * b;
    std::array<std::uint8_t, kDecryptBatchBytes> cipherText;
    for (std::size_t start = 0; start < whole; start += kDecryptBatchBytes) {
        const std::size_t n = std::min(kDecryptBatchBytes, whole - start);
        std::uint8_t* out = data + start;
        // Each plain block needs the cipher block before it, which decrypting into the same buffer
        // would have overwritten.
        std::memcpy(cipherText.data(), out, n);
        FCipher.decrypt_n(cipherText.data(), out, n / b);
        xorInto(out, FChain.data(), b);
        xorInto(out + b, cipherText.data(), n - b);
        std::memcpy(FChain.data(), cipherText.data() + n - b, b);
    }
    if (whole < size) {
        finishShortBlock(data + whole, size - whole);
    }
}

void Cfb8Decrypt(const Botan::BlockCipher& cipher, std::uint8_t* data, std::size_t size) {
    const std::size_t b = cipher.block_size();
    std::array<std::uint8_t, 16> shiftRegister{};
    std::array<std::uint8_t, 16> keyStream{};
    cipher.encrypt(shiftRegister.data()); // the initial vector
    for (std::size_t i = 0; i < size; ++i) {
        cipher.encrypt(shiftRegister.data(), keyStream.data());
        // The cipher byte is what feeds the register, so it is saved before the plain byte
        // replaces it.
        const std::uint8_t c = data[i];
        data[i] = c ^ keyStream[0];
        std::memmove(shiftRegister.data(), shiftRegister.data() + 1, b - 1);
        shiftRegister[b - 1] = c;
    }
    Botan::secure_scrub_memory(shiftRegister.data(), shiftRegister.size());
    Botan::secure_scrub_memory(keyStream.data(), keyStream.size());
}

} // namespace velto::internal
