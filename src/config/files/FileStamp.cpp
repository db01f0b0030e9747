#include "config/files/FileStamp.h"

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

} // namespace velto
