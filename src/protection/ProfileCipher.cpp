#include "protection/internal/ProfileCipher.h"

#include "protection/KeyStore.h"
#include "protection/SecretBuffer.h"
#include "protection/internal/CipherFactory.h"
#include "protection/internal/EncryptedValue.h"
#include "protection/internal/KeyStoreInternal.h"

#include <botan/mem_ops.h>

#include <array>
#include <charconv>
#include <string_view>

namespace velto::internal {

namespace {

// ConfigKey is built from the two integers for the key set-up and scrubbed right after.
class ConfigKeyText {
public:
    explicit ConfigKeyText(const KeyMaterial& keys) {
        // "%d%d": plain decimal, minus sign when negative, no padding.
        char* end = std::to_chars(FText.data(), FText.data() + FText.size(), keys.configKey1).ptr;
        end = std::to_chars(end, FText.data() + FText.size(), keys.configKey2).ptr;
        FLength = static_cast<std::size_t>(end - FText.data());
    }
    ~ConfigKeyText() { Botan::secure_scrub_memory(FText.data(), FText.size()); }
    ConfigKeyText(const ConfigKeyText&) = delete;
    ConfigKeyText& operator=(const ConfigKeyText&) = delete;

    std::string_view view() const { return {FText.data(), FLength}; }

private:
    std::array<char, 24> FText{};
    std::size_t FLength = 0;
};

} // namespace

struct ProfileCipherState {
    explicit ProfileCipherState(std::shared_ptr<const KeyMaterial> installed, unsigned installedGeneration)
        : keys(std::move(installed)), generation(installedGeneration),
          cipher(TEncryptionMode::em3DES, THashAlgorythm::haSHA256, ConfigKeyText(*keys).view(), false),
          firstBlock(FirstBlockOf(cipher, AsText(keys->configSalt1))) {}

    std::shared_ptr<const KeyMaterial> keys;
    unsigned generation;
    KeyedCipher cipher; // owns its Botan object: it outlives calls and may move between threads
    std::optional<TKnownFirstBlock> firstBlock;
};

namespace {

struct ProfileCache {
    // Botan's secure allocator is a static of its own: make sure it exists before this
    // object, so that it is destroyed after it and the cipher can be wiped at exit.
    ProfileCache() { SecretBuffer touch(1); }

    std::mutex mutex;
    std::unique_ptr<ProfileCipherState> state;
};

ProfileCache& cache() {
    static ProfileCache instance;
    return instance;
}

} // namespace

ProfileCipherLease::ProfileCipherLease() : FLock(cache().mutex) {
    auto& state = cache().state;
    // The generation is taken before the keys: keys installed in between count as a change.
    const unsigned generation = KeysGeneration();
    if (!state || state->generation != generation) {
        state.reset();
        state = std::make_unique<ProfileCipherState>(InstalledKeys(), generation);
    }
    FState = state.get();
}

ProfileCipherLease::~ProfileCipherLease() = default;

const KeyMaterial& ProfileCipherLease::keys() const {
    return *FState->keys;
}

const KeyedCipher& ProfileCipherLease::cipher() const {
    return FState->cipher;
}

const TKnownFirstBlock* ProfileCipherLease::firstBlock() const {
    return FState->firstBlock ? &*FState->firstBlock : nullptr;
}

unsigned ProfileCipherLease::generation() const {
    return FState->generation;
}

void ForgetProfileCipher() {
    std::lock_guard lock(cache().mutex);
    cache().state.reset();
}

} // namespace velto::internal
