#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velto {

// What a file held when this program read or wrote it: enough to tell later whether anyone
// else has changed it since.
struct TFileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    std::array<std::uint8_t, 32> digest{}; // SHA-256 of the content

    bool operator==(const TFileStamp&) const = default;
};

// Which file a path led to when it was read, and what it held: a save checks that the name still
// leads to this file with this content before it replaces it.
struct TFileIdentity {
    bool exists = false; // false: no regular file was there
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    TFileStamp stamp;

    bool operator==(const TFileIdentity&) const = default;
};

// SHA-256 of the bytes. OpenSSL's, which uses the processor's SHA instructions where it has them:
// every edit hashes the whole file twice, and a plain implementation cost more than the file's
// parse.
std::array<std::uint8_t, 32> DigestOf(std::string_view bytes);

// The stamp of the regular file at path (a link is followed); nothing when there is no such
// file. Throws EInOutError when the file exists but cannot be read.
std::optional<TFileStamp> TakeFileStamp(const std::filesystem::path& path);

} // namespace velto
