#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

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

// The stamp of the regular file at path (a link is followed); nothing when there is no such
// file. Throws EInOutError when the file exists but cannot be read.
std::optional<TFileStamp> TakeFileStamp(const std::filesystem::path& path);

// The file whose content a window holds: the one it loaded, or saved last.
class TLoadedFile {
public:
    enum class TDiskState {
        NoFile,           // no regular file at the path, and the window holds none there: a save creates one
        AsLoaded,         // the loaded file, unchanged since
        ChangedSinceLoad, // the loaded file, changed on disk since
        DeletedSinceLoad, // the loaded file is gone: a save would create it again
        NotLoaded,        // a file that this window never loaded
    };

    // Takes the file at path as the one the window holds now, as it is on disk at this moment.
    void Remember(const std::filesystem::path& path);
    // The window holds no file (its load failed).
    void Forget();
    TDiskState Check(const std::filesystem::path& path) const;
    // What a save to path expects to find there: the file as remembered, or no file at all for
    // a path the window holds nothing at.
    TFileIdentity Expected(const std::filesystem::path& path) const;

private:
    std::filesystem::path FPath; // as found when remembered; empty when none
    TFileIdentity FIdentity;
};

} // namespace velto
