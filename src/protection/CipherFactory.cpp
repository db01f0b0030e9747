/*
 * Turns a key text into a ready block cipher: the text becomes Windows-1251 bytes, these are
 * hashed, and the digest, cut or zero padded, keys the cipher. Hash and cipher objects come from
 * per-thread pools with one slot per algorithm; taking an object empties its slot, and the
 * destructor of the lease or handle fills it again. A cipher handle starts without a cipher object
 * and gets one when it is keyed, so the key set-up must come before any use of the cipher. Buffers
 * with key material are wiped on both the normal and the failing path.
 */
#include "protection/internal/CipherFactory.h"

#include "protection/CodePage.h"
#include "protection/Errors.h"
#include "protection/SecretBuffer.h"

#include "platform/ThreadState.h"

#include <botan/mem_ops.h>

#include <algorithm>
#include <array>
#include <exception>
#include <string>

namespace velto::internal {

namespace {

// Indexed by the ordinal of THashAlgorythm, as are kHashNames and the hash pool, so all must keep
// the same order. digestSize must equal the hash's real output length, because final() writes that
// many bytes into a buffer of this size.
constexpr std::array<HashClass, 4> kHashClasses = {{
    {THashAlgorythm::haSHA1, 20},
    {THashAlgorythm::haSHA256, 32},
    {THashAlgorythm::haSHA512, 64},
    {THashAlgorythm::haRIPEMD160, 20},
}};
constexpr std::array<const char*, 4> kHashNames = {"SHA-1", "SHA-256", "SHA-512", "RIPEMD-160"};

// Pool slots; AES needs two since Botan's AES objects have a fixed key length.
enum Slot { slotDES, slot3DES, slotBlowfish, slotTwofish, slotAES192, slotAES256, slotCount };
constexpr std::array<const char*, slotCount> kCipherNames = {"DES",     "TripleDES", "Blowfish",
                                                             "Twofish", "AES-192",   "AES-256"};

template <class T, std::size_t N> struct ThreadPool { std::array<std::unique_ptr<T>, N> slots; };

ThreadPool<Botan::BlockCipher, slotCount>& cipherPool() {
    return platform::ThreadState<ThreadPool<Botan::BlockCipher, slotCount>>();
}

ThreadPool<Botan::HashFunction, 4>& hashPool() {
    return platform::ThreadState<ThreadPool<Botan::HashFunction, 4>>();
}

// Takes a hash object out of the thread's pool for one use and puts it back cleared.
class HashLease {
public:
    // Moving out leaves the slot null, so a second lease of the same hash on this thread creates
    // its own object instead of sharing state.
    explicit HashLease(THashAlgorythm type) : FIndex(static_cast<std::size_t>(type)) {
        auto& slot = hashPool().slots[FIndex];
        FHash = slot ? std::move(slot) : Botan::HashFunction::create_or_throw(kHashNames[FIndex]);
    }
    // final() has already reset the state; clear() is for a lease ended by an exception.
    ~HashLease() {
        if (std::uncaught_exceptions() > 0) {
            FHash->clear();
        }
        auto& slot = hashPool().slots[FIndex];
        // If another lease has filled the slot in the meantime, this object is simply freed with
        // the lease.
        if (!slot) {
            slot = std::move(FHash);
        }
    }
    HashLease(const HashLease&) = delete;
    HashLease& operator=(const HashLease&) = delete;
    Botan::HashFunction* operator->() { return FHash.get(); }

private:
    std::size_t FIndex;
    std::unique_ptr<Botan::HashFunction> FHash;
};

// Overwrites the digest with 0xFF (through volatile, so the stores are kept) and
// releases it; the buffer is wiped once more on the way out.
void wipeDigest(SecretBuffer& digest) {
    volatile char* p = digest.data();
    for (std::size_t i = 0; i < digest.size(); ++i) {
        p[i] = static_cast<char>(0xFF);
    }
    Botan::zap(digest);
}

} // namespace

// A negative ordinal turns into a huge index through the cast and is refused by the same check.
const HashClass& GetHashClass(THashAlgorythm HashType) {
    const auto index = static_cast<std::size_t>(HashType);
    if (index >= kHashClasses.size()) {
        throw EInvalidArgument("TEncryptTools.GetHashClass: invalid HashType (" + std::to_string(index) +
                               ")");
    }
    return kHashClasses[index];
}

CipherHandle::CipherHandle(TEncryptionMode mode, bool pooled) : FMode(mode), FPooled(pooled) {}

CipherHandle::~CipherHandle() {
    // A handle that was never keyed holds no cipher and has nothing to clear or return.
    if (!FCipher) {
        return;
    }
    FCipher->clear();
    if (!FPooled) {
        return;
    }
    // This is the pool of the thread running the destructor, so a pooled handle belongs on the
    // thread that keyed it.
    auto& slot = cipherPool().slots[static_cast<std::size_t>(FSlot)];
    if (!slot) {
        slot = std::move(FCipher);
    }
}

// Answers from the mode alone, so it also works before setKey, when cipher() would dereference a
// null pointer.
std::size_t CipherHandle::blockSize() const {
    return FMode == TEncryptionMode::emTwofish || FMode == TEncryptionMode::emRijndael ? 16 : 8;
}

// A 20-byte digest gives 8 bytes for DES, 24 for 3DES and 20 for Blowfish; a 64-byte one gives
// Blowfish its cap of 56.
std::size_t CipherHandle::keyLength(std::size_t digestSize) const {
    switch (FMode) {
    case TEncryptionMode::emDES:
        return 8;
    case TEncryptionMode::em3DES:
        return 24;
    case TEncryptionMode::emBlowfish:
        return std::min<std::size_t>(digestSize, 56);
    case TEncryptionMode::emTwofish:
    case TEncryptionMode::emRijndael:
        // A 20-byte digest is padded to a 192-bit key.
        return digestSize >= 32 ? 32 : 24;
    }
    return 0;
}

void CipherHandle::setKey(const std::uint8_t* key, std::size_t length) {
    int slot = slotDES;
    switch (FMode) {
    case TEncryptionMode::emDES:
        slot = slotDES;
        break;
    case TEncryptionMode::em3DES:
        slot = slot3DES;
        break;
    case TEncryptionMode::emBlowfish:
        slot = slotBlowfish;
        break;
    case TEncryptionMode::emTwofish:
        slot = slotTwofish;
        break;
    case TEncryptionMode::emRijndael:
        slot = length == 24 ? slotAES192 : slotAES256;
        break;
    }
    if (FCipher) {
        FCipher->clear();
    }
    // The mode is fixed, so only AES can change slots between two calls, when the key length
    // changes. The cipher held before is then freed, not pooled.
    if (!FCipher || slot != FSlot) {
        if (FPooled) {
            auto& pooled = cipherPool().slots[static_cast<std::size_t>(slot)];
            FCipher = pooled ? std::move(pooled) : Botan::BlockCipher::create_or_throw(kCipherNames[slot]);
        } else {
            FCipher = Botan::BlockCipher::create_or_throw(kCipherNames[slot]);
        }
        // Set only once the new object is in hand: if creation throws, FSlot still names the slot
        // of the cipher held.
        FSlot = slot;
    }
    FCipher->set_key(key, length);
}

CipherHandle CreateCipher(TEncryptionMode Mode, bool pooled) {
    const auto ordinal = static_cast<unsigned>(Mode);
    if (ordinal > static_cast<unsigned>(TEncryptionMode::emRijndael)) {
        throw EInvalidArgument("TEncryptTools.CreateCipher: invalid Mode (" + std::to_string(ordinal) + ")");
    }
    // The handle can be neither copied nor moved; returning it works because it is built directly
    // in the caller's object.
    return CipherHandle(Mode, pooled);
}

// The digest is cut or padded to the cipher's key length: SHA-512 with DES uses the first 8 of 64
// bytes, SHA-1 with 3DES all 20 and four zeros.
void SetUpKeyFromBytes(CipherHandle& cipher, const HashClass& hash, const std::uint8_t* keyBytes,
                       std::size_t size) {
    SecretBuffer digest(hash.digestSize);
    SecretBuffer key;
    try {
        {
            HashLease hasher(hash.type);
            hasher->update(keyBytes, size);
            hasher->final(AsBytes(digest));
        }
        const std::size_t keyLength = cipher.keyLength(hash.digestSize);
        key.resize(keyLength); // zero filled: the padding of a short digest
        std::copy_n(digest.begin(), std::min(keyLength, digest.size()), key.begin());
        wipeDigest(digest);
        cipher.setKey(AsBytes(key), key.size());
    } catch (...) {
        // If setKey threw, the digest is already empty and this second wipe does nothing.
        wipeDigest(digest);
        Botan::zap(key);
        throw;
    }
    Botan::zap(key);
}

void SetUpKey(CipherHandle& cipher, const HashClass& hash, std::string_view keyText) {
    SecretBuffer keyBytes;
    codepage::FromUtf8(codepage::CodePage::Windows1251, keyText, keyBytes);
    SetUpKeyFromBytes(cipher, hash, AsBytes(keyBytes), keyBytes.size());
}

KeyedCipher::KeyedCipher(TEncryptionMode Mode, THashAlgorythm HashType, std::string_view keyText, bool pooled)
    : KeyedCipher(GetHashClass(HashType), Mode, keyText, pooled) {}

KeyedCipher::KeyedCipher(const HashClass& hash, TEncryptionMode Mode, std::string_view keyText, bool pooled)
    : FCipher(CreateCipher(Mode, pooled)) {
    // The key must be in place before the encryption below. With an 8-byte block only the first
    // half of FInitialVector is filled and the rest stays zero.
    SetUpKey(FCipher, hash, keyText);
    // FInitialVector starts as zeros; its encryption is the initial vector.
    FCipher.cipher().encrypt(FInitialVector.data());
}

// Runs before the destructor of FCipher, which then clears the key schedule.
KeyedCipher::~KeyedCipher() {
    Botan::secure_scrub_memory(FInitialVector.data(), FInitialVector.size());
}

} // namespace velto::internal
