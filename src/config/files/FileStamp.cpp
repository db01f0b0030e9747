#include "config/files/FileStamp.h"

#include "config/files/SafeFile.h"
#include "protection/Errors.h"

#include "platform/Files.h"

#include <botan/hash.h>

namespace velto {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failToRead(const fs::path& path, platform::TError error) {
    throw EInOutError("Cannot read the file \"" + platform::Utf8FromPath(path) +
                      "\": " + platform::ErrorText(error));
}

// The same file whatever spelling leads to it: "a/../b", a link, a relative path.
fs::path spelledOnce(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path.lexically_normal() : canonical;
}

} // namespace

std::optional<TFileStamp> TakeFileStamp(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    TFileStamp stamp;
    stamp.modified = fs::last_write_time(path, ec);
    if (ec) {
        failToRead(path, ec.value());
    }

    const platform::TWholeFile file = platform::ReadWholeFile(path, {platform::TReadableKinds::RegularOnly});
    if (file.status == platform::TReadStatus::Failed) {
        failToRead(path, file.error);
    }
    if (file.status != platform::TReadStatus::Read) {
        return std::nullopt; // replaced by something else since it was looked at
    }
    const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size());
    stamp.size = file.bytes.size();
    hash->final(stamp.digest.data());
    return stamp;
}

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
