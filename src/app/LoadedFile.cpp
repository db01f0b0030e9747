#include "app/LoadedFile.h"

#include "config/files/SafeFile.h"
#include "protection/Errors.h"

namespace velto {

namespace fs = std::filesystem;

namespace {

// The same file whatever spelling leads to it: "a/../b", a link, a relative path.
fs::path spelledOnce(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path.lexically_normal() : canonical;
}

} // namespace

void TLoadedFile::Remember(const fs::path& path) {
    Forget();
    try {
        FIdentity = TakeFileIdentity(path);
    } catch (const EInOutError&) {
        return; // a file no save may replace as it is (an unsafe link): a save asks first
    }
    if (FIdentity.exists) {
        FPath = spelledOnce(path);
    }
}

void TLoadedFile::Forget() {
    FPath.clear();
    FIdentity = {};
}

TLoadedFile::TDiskState TLoadedFile::Check(const fs::path& path) const {
    const TFileIdentity now = TakeFileIdentity(path);
    const bool held = !FPath.empty() && spelledOnce(path) == FPath;
    if (!now.exists) {
        return held ? TDiskState::DeletedSinceLoad : TDiskState::NoFile;
    }
    if (!held) {
        return TDiskState::NotLoaded;
    }
    return now == FIdentity ? TDiskState::AsLoaded : TDiskState::ChangedSinceLoad;
}

TFileIdentity TLoadedFile::Expected(const fs::path& path) const {
    const bool held = !FPath.empty() && spelledOnce(path) == FPath;
    return held ? FIdentity : TFileIdentity{};
}

} // namespace velto
