#pragma once

#include "EncryptTools.h"

#include <botan/block_cipher.h>
#include <botan/hash.h>

#include <array>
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
    // An unpooled handle owns its cipher outright: for one kept beyond a call, on any thread.
    explicit CipherHandle(TEncryptionMode mode, bool pooled = true);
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
    bool FPooled;
    int FSlot = -1;
    std::unique_ptr<Botan::BlockCipher> FCipher;
};

// Throws EInvalidArgument "TEncryptTools.CreateCipher: invalid Mode (n)".
CipherHandle CreateCipher(TEncryptionMode Mode, bool pooled = true);

// Key set-up: hash the Windows-1251 bytes of the key text, key the cipher with the
// leading digest bytes (zero padded where the key table says so), then overwrite the
// digest with 0xFF and release it.
void SetUpKey(CipherHandle& cipher, const HashClass& hash, std::string_view keyText);
// The same from key bytes that are already in Windows-1251.
void SetUpKeyFromBytes(CipherHandle& cipher, const HashClass& hash, const std::uint8_t* keyBytes,
                       std::size_t size);

// A cipher keyed from a key text, with its initial vector (the encryption of an all-zero
// block): everything the values under one key text, hash and cipher share. The hash is
// looked up before the cipher is created, so an invalid HashType is the error reported first.
class KeyedCipher {
public:
    KeyedCipher(TEncryptionMode Mode, THashAlgorythm HashType, std::string_view keyText, bool pooled = true);
    ~KeyedCipher();
    KeyedCipher(const KeyedCipher&) = delete;
    KeyedCipher& operator=(const KeyedCipher&) = delete;

    const Botan::BlockCipher& cipher() const { return FCipher.cipher(); }
    const std::uint8_t* initialVector() const { return FInitialVector.data(); }

private:
    KeyedCipher(const HashClass& hash, TEncryptionMode Mode, std::string_view keyText, bool pooled);

    CipherHandle FCipher;
    std::array<std::uint8_t, 16> FInitialVector{};
};

} // namespace velto::internal
