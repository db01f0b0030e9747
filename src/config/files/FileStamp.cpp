/*
 * Fingerprints a file by its size, modification time and SHA-256, so that two stamps compare equal
 * only when all three match. A path without a regular file yields no stamp, while a failed read
 * throws.
 */
#include "config/files/FileStamp.h"

#include "protection/Errors.h"

#include "platform/Files.h"

#include <openssl/evp.h>

#include <memory>

namespace velto {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failToRead(const fs::path& path, platform::TError error) {
    throw EInOutError("Cannot read the file \"" + platform::Utf8FromPath(path) +
                      "\": " + platform::ErrorText(error));
}

} // namespace

std::array<std::uint8_t, 32> DigestOf(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw EInOutError("SHA-256 is not available");
    }
    return digest;
}

std::optional<TFileStamp> TakeFileStamp(const fs::path& path) {
    std::error_code ec;
    // With ec passed, a failed status lookup returns false instead of throwing, so it too ends as
    // no stamp.
    if (!fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    TFileStamp stamp;
    // Taken before the content: a write in between leaves an old time beside new bytes, so a later
    // stamp differs.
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
    // Counted from the bytes hashed, so size and digest describe the same content.
    stamp.size = file.bytes.size();
    stamp.digest = DigestOf(file.bytes);
    return stamp;
}

} // namespace velto
