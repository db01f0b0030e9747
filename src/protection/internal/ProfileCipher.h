#pragma once

#ifndef VELTO_PROTECTION_INTERNALS
#error "An internal header of the protection layer: other layers include its public headers only"
#endif

#include <memory>
#include <mutex>

namespace velto {
struct KeyMaterial;
}

namespace velto::internal {

class KeyedCipher;
struct ProfileCipherState;
struct TKnownFirstBlock;

// The configuration profile's keyed triple DES and its initial vector depend on the installed
// keys alone, so they are set up once per installed key material rather than for every value.
// They are wiped when other keys or a key failure are installed, and at exit.
//
// A lease holds them for one value; meanwhile other threads wait, since one Botan cipher
// object is not promised to serve several threads at once.
class ProfileCipherLease {
public:
    // Sets the profile up from the installed keys when it isn't yet. Throws EKeyFileError with
    // the recorded reason when no keys are installed.
    ProfileCipherLease();
    ~ProfileCipherLease();
    ProfileCipherLease(const ProfileCipherLease&) = delete;
    ProfileCipherLease& operator=(const ProfileCipherLease&) = delete;

    // The keys the cipher was made from (for the salts).
    const KeyMaterial& keys() const;
    const KeyedCipher& cipher() const;
    // Every value's first cipher block, the same for all of them (nothing if it can't be known).
    const TKnownFirstBlock* firstBlock() const;
    // The generation of the installed keys that the cipher was made from.
    unsigned generation() const;

private:
    std::unique_lock<std::mutex> FLock;
    const ProfileCipherState* FState;
};

// Wipes and releases the profile's cipher; called whenever the installed keys change.
void ForgetProfileCipher();

// Calls ForgetProfileCipher when it goes: declared before the key store's lock, it runs once
// that lock is released (a lease takes the two locks in the other order).
struct ProfileCipherReset {
    ProfileCipherReset() = default;
    ~ProfileCipherReset() { ForgetProfileCipher(); }
    ProfileCipherReset(const ProfileCipherReset&) = delete;
    ProfileCipherReset& operator=(const ProfileCipherReset&) = delete;
};

} // namespace velto::internal
