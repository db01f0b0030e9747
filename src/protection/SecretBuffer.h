#pragma once

#include <botan/secmem.h>

#include <cstdint>
#include <string_view>

namespace velto {

// The type of every temporary that holds a clear value, a salt or key material: its bytes
// are wiped when it is released and when it grows into a larger block. No small-string
// buffer inside the object, unlike std::string, escapes the wiping.
using SecretBuffer = Botan::secure_vector<char>;

inline std::string_view AsText(const SecretBuffer& buffer) {
    return {buffer.data(), buffer.size()};
}

inline std::uint8_t* AsBytes(SecretBuffer& buffer) {
    return reinterpret_cast<std::uint8_t*>(buffer.data());
}

inline const std::uint8_t* AsBytes(const SecretBuffer& buffer) {
    return reinterpret_cast<const std::uint8_t*>(buffer.data());
}

} // namespace velto
