#include "config/files/FileStamp.h"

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

} // namespace velto
