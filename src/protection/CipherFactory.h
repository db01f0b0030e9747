#pragma once

#include "EncryptTools.h"

#include <botan/block_cipher.h>
#include <botan/hash.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace velto::internal {

// A hash kind: what GetHashClass hands back, not an object.
struct HashClass {
    THashAlgorythm type;
    std::size_t digestSize;
};

// Throws EInvalidArgument "TEncryptTools.GetHashClass: invalid HashType (n)".
const HashClass& GetHashClass(THashAlgorythm HashType);

// A block cipher of one TEncryptionMode that is not yet keyed. The Botan objects are
// looked up by name once per thread and reused; a handle takes one out of the thread's
// pool and, when it goes, clears its key schedule and puts it back.
class CipherHandle {
public:
    explicit CipherHandle(TEncryptionMode mode);
    ~CipherHandle();
    CipherHandle(const CipherHandle&) = delete;
    CipherHandle& operator=(const CipherHandle&) = delete;

    TEncryptionMode mode() const { return FMode; }
    std::size_t blockSize() const;
    // Cipher key length for a digest of this size, zero padding included.
    std::size_t keyLength(std::size_t digestSize) const;
    // Keys the cipher; for AES the key length picks AES-192 or AES-256.
    void setKey(const std::uint8_t* key, std::size_t length);
    const Botan::BlockCipher& cipher() const { return *FCipher; }

private:
    TEncryptionMode FMode;
    int FSlot = -1;
    std::unique_ptr<Botan::BlockCipher> FCipher;
};

// Throws EInvalidArgument "TEncryptTools.CreateCipher: invalid Mode (n)".
CipherHandle CreateCipher(TEncryptionMode Mode);

// Key set-up: hash the Windows-1251 bytes of the key text, key the cipher with the
// leading digest bytes (zero padded where the key table says so), then overwrite the
// digest with 0xFF and release it.
void SetUpKey(CipherHandle& cipher, const HashClass& hash, std::string_view keyText);
// The same from key bytes that are already in Windows-1251.
void SetUpKeyFromBytes(CipherHandle& cipher, const HashClass& hash, const std::uint8_t* keyBytes,
                       std::size_t size);

} // namespace velto::internal
