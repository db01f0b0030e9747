#pragma once

#include "config/files/FileStamp.h"

#include <filesystem>

namespace velto {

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
    // The file held; empty when none.
    const std::filesystem::path& Path() const { return FPath; }
    // What a save to path expects to find there: the file as remembered, or no file at all for
    // a path the window holds nothing at.
    TFileIdentity Expected(const std::filesystem::path& path) const;

private:
    std::filesystem::path FPath; // as found when remembered; empty when none
    TFileIdentity FIdentity;
};

} // namespace velto
