#pragma once

#include "BlockChaining.h"
#include "CipherFactory.h"
#include "EncryptTools.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velto::internal {

enum class Direction { Encrypt, Decrypt };

// Chunk size of the stream operations; a multiple of every block size, so only the
// last chunk can end in a short block.
constexpr std::size_t kChunkSize = 8192;

// The body shared by the stream and string operations. Source: size() taken once and
// read(buffer, n); Sink: write(buffer, n). Works through one fixed buffer.
template <class Source, class Sink>
std::uint32_t ProcessStream(Direction direction, TEncryptionMode Mode, Source& source, Sink& sink,
                            std::string_view Pwd, THashAlgorythm HashType) {
    const HashClass& hash = GetHashClass(HashType);
    CipherHandle cipher = CreateCipher(Mode);
    SetUpKey(cipher, hash, Pwd);
    CbcResidualChain chain(cipher.cipher());

    const std::uint32_t size = source.size();
    std::array<std::uint8_t, kChunkSize> buffer;
    std::uint32_t done = 0;
    while (done < size) {
        const std::size_t n = std::min<std::size_t>(kChunkSize, size - done);
        source.read(buffer.data(), n);
        if (direction == Direction::Encrypt) {
            chain.encrypt(buffer.data(), n);
        } else {
            chain.decrypt(buffer.data(), n);
        }
        sink.write(buffer.data(), n);
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

} // namespace velto::internal
