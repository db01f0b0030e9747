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

// The stamp of the regular file at path (a link is followed); nothing when there is no such
// file. Throws EInOutError when the file exists but cannot be read.
std::optional<TFileStamp> TakeFileStamp(const std::filesystem::path& path);

// The file whose content a window holds: the one it loaded, or saved last.
class TLoadedFile {
public:
    enum class TDiskState {
        NoFile,           // no regular file at the path: a save creates one, or fails
        AsLoaded,         // the loaded file, unchanged since
        ChangedSinceLoad, // the loaded file, changed on disk since
        NotLoaded,        // a file that this window never loaded
    };

    // Takes the file at path as the one the window holds now, as it is on disk at this moment.
    void Remember(const std::filesystem::path& path);
    // The window holds no file (its load failed).
    void Forget();
    TDiskState Check(const std::filesystem::path& path) const;

private:
    std::filesystem::path FPath; // as found when remembered; empty when none
    std::optional<TFileStamp> FStamp;
};

} // namespace velto
