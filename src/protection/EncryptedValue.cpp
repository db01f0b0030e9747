#include "protection/internal/EncryptedValue.h"

#include "protection/CodePage.h"
#include "protection/Errors.h"
#include "protection/SecretBuffer.h"
#include "protection/internal/Base64.h"
#include "protection/internal/BlockChaining.h"

#include "platform/ThreadState.h"

#include <botan/mem_ops.h>

#include <array>
#include <cstring>

namespace velto::internal {

namespace {

// The thread's working buffers, reused from value to value: allocating wiped memory costs about
// as much as converting a value. A use has one to itself, and wipes and empties all of its block
// when it ends, also by an error.
enum Slot { slotCipherBytes, slotClearText, slotRoundTrip, slotCount };

class Scratch {
public:
    explicit Scratch(Slot slot) : FBuffer(buffers()[slot]) {}
    ~Scratch() {
        Botan::secure_scrub_memory(FBuffer.data(), FBuffer.capacity());
        FBuffer.clear();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    SecretBuffer& operator*() { return FBuffer; }

private:
    static std::array<SecretBuffer, slotCount>& buffers() {
        return platform::ThreadState<std::array<SecretBuffer, slotCount>>();
    }

    SecretBuffer& FBuffer;
};

} // namespace

// Both work on the whole value in place in wiped memory: nothing clear is copied elsewhere.

std::string EncryptValueText(const KeyedCipher& keyed, std::string_view value, std::string_view salt1,
                             std::string_view salt2, const TKnownFirstBlock* knownFirstBlock) {
    Scratch scratch(slotCipherBytes);
    SecretBuffer& bytes = *scratch;
    codepage::FromUtf8Joined(codepage::CodePage::Ansi, {salt1, value, salt2}, bytes);

    std::uint8_t* data = AsBytes(bytes);
    const std::size_t b = keyed.cipher().block_size();
    if (knownFirstBlock != nullptr && bytes.size() >= b &&
        std::memcmp(data, knownFirstBlock->plain.data(), b) == 0) {
        // The chain goes on from the known cipher block as if it had just been made.
        std::memcpy(data, knownFirstBlock->cipher.data(), b);
        CbcResidualChain(keyed.cipher(), knownFirstBlock->cipher.data()).encrypt(data + b, bytes.size() - b);
    } else {
        CbcResidualChain(keyed.cipher(), keyed.initialVector()).encrypt(data, bytes.size());
    }

    std::string result;
    base64::AppendWithLineBreaks(result, AsBytes(bytes), bytes.size());
    return result;
}

std::optional<TKnownFirstBlock> FirstBlockOf(const KeyedCipher& keyed, std::string_view salt1) {
    Scratch scratch(slotCipherBytes);
    SecretBuffer& bytes = *scratch;
    codepage::FromUtf8Joined(codepage::CodePage::Ansi, {salt1}, bytes);
    const std::size_t b = keyed.cipher().block_size();
    if (bytes.size() < b) {
        return std::nullopt;
    }
    TKnownFirstBlock known;
    std::memcpy(known.plain.data(), AsBytes(bytes), b);
    std::memcpy(known.cipher.data(), AsBytes(bytes), b);
    CbcResidualChain(keyed.cipher(), keyed.initialVector()).encrypt(known.cipher.data(), b);
    return known;
}

std::string DecryptValueText(const KeyedCipher& keyed, std::string_view text, std::string_view salt1,
                             std::string_view salt2, bool* reproducible,
                             const TKnownFirstBlock* knownFirstBlock) {
    std::string converted;
    Scratch scratchBytes(slotCipherBytes);
    SecretBuffer& bytes = *scratchBytes;
    base64::DecodeSkipping(codepage::BytesOf(codepage::CodePage::Ansi, text, converted), bytes);
    bool same = false;
    if (reproducible != nullptr) {
        // The chaining is undone exactly by enciphering again; only the text around it may differ.
        std::string encoded;
        base64::AppendWithLineBreaks(encoded, AsBytes(bytes), bytes.size());
        same = encoded == text;
    }
    std::uint8_t* data = AsBytes(bytes);
    const std::size_t b = keyed.cipher().block_size();
    if (knownFirstBlock != nullptr && bytes.size() >= b &&
        std::memcmp(data, knownFirstBlock->cipher.data(), b) == 0) {
        // The chain goes on from the known cipher block, as the encryption did.
        CbcResidualChain(keyed.cipher(), knownFirstBlock->cipher.data()).decrypt(data + b, bytes.size() - b);
        std::memcpy(data, knownFirstBlock->plain.data(), b);
    } else {
        CbcResidualChain(keyed.cipher(), keyed.initialVector()).decrypt(data, bytes.size());
    }

    Scratch scratchClear(slotClearText);
    SecretBuffer& clear = *scratchClear;
    codepage::ToUtf8(codepage::CodePage::Ansi, AsBytes(bytes), bytes.size(), clear);
    // Only the two ends are compared, so a value may contain the salts itself. Both
    // UTF-8 ends match on character boundaries, so a byte comparison is exact.
    const std::string_view view = AsText(clear);
    if (!view.starts_with(salt1) || !view.ends_with(salt2)) {
        throw EEncodingError("TEncryptTools.DecryptString: invalid encrypted value");
    }
    if (view.size() < salt1.size() + salt2.size()) {
        if (reproducible != nullptr) {
            *reproducible = false;
        }
        return {}; // overlapping salts
    }
    if (reproducible != nullptr) {
        if (same) {
            Scratch scratchAgain(slotRoundTrip);
            SecretBuffer& again = *scratchAgain;
            codepage::FromUtf8Joined(codepage::CodePage::Ansi, {view}, again);
            same = again.size() == bytes.size() && std::memcmp(again.data(), bytes.data(), bytes.size()) == 0;
        }
        *reproducible = same;
    }
    return std::string(view.substr(salt1.size(), view.size() - salt1.size() - salt2.size()));
}

} // namespace velto::internal
