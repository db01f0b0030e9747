#pragma once

#include "BlockChaining.h"
#include "CipherFactory.h"

#include <botan/mem_ops.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace velto::internal {

enum class Direction { Encrypt, Decrypt };

// Chunk size of the stream operations; a multiple of every block size, so only the
// last chunk can end in a short block.
constexpr std::size_t kChunkSize = 8192;

// Wipes a range of memory when it goes out of scope, also when an exception leaves it.
class ScrubOnExit {
public:
    ScrubOnExit(void* data, std::size_t size) : FData(data), FSize(size) {}
    ~ScrubOnExit() { Botan::secure_scrub_memory(FData, FSize); }
    ScrubOnExit(const ScrubOnExit&) = delete;
    ScrubOnExit& operator=(const ScrubOnExit&) = delete;

private:
    void* FData;
    std::size_t FSize;
};

// The body of the stream operations, after the key set-up. Source: size() taken once and
// read(buffer, n); Sink: write(buffer, n). Works through one fixed buffer.
template <class Source, class Sink>
std::uint32_t ProcessStream(Direction direction, const KeyedCipher& keyed, Source& source, Sink& sink) {
    CbcResidualChain chain(keyed.cipher(), keyed.initialVector());

    const std::uint32_t size = source.size();
    std::array<std::uint8_t, kChunkSize> buffer;
    // The buffer holds clear bytes (the input or the output), so what was used is wiped.
    const ScrubOnExit scrub(buffer.data(), std::min<std::size_t>(size, kChunkSize));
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
