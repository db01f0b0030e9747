#include "config/files/FileStamp.h"

#include "config/files/SafeFile.h"
#include "protection/Errors.h"

#include <botan/hash.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace velto {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failToRead(const fs::path& path, int error) {
    throw EInOutError("Cannot read the file \"" + path.string() + "\": " + std::strerror(error));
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

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        failToRead(path, errno);
    }
    const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    std::vector<char> buffer(64 * 1024);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        hash->update(reinterpret_cast<const std::uint8_t*>(buffer.data()), got);
        stamp.size += got;
    }
    if (in.bad()) {
        failToRead(path, errno);
    }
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
