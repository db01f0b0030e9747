/*
 * Reads a file, pipe or device into memory under a size limit and reports the outcome as a status,
 * with a Windows error number where a call failed. ReadWholeFile turns away folders, unwanted
 * kinds and oversized disk files before it reads, then loops until the input ends. Secret content
 * stays in one buffer that is wiped on each failure after reading has begun.
 */
#include "platform/Files.h"

#include "platform/windows/WideText.h"

#include <windows.h>

#include <cstring>

namespace velto::platform {

namespace {

TWholeFile failedWith(TReadStatus status, TError error = 0) {
    TWholeFile result;
    result.status = status;
    result.error = error;
    return result;
}

// Folds a missing folder on the way into the same number as a missing file, so callers test for
// one value.
TError lastError() {
    const DWORD error = ::GetLastError();
    return error == ERROR_PATH_NOT_FOUND ? kNoSuchFile : static_cast<TError>(error);
}

// Closes the file on every way out of ReadWholeFile; copying is deleted because two owners would
// close it twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : FHandle(handle) {}
    ~Handle() {
        if (FHandle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(FHandle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

} // namespace

TWholeFile ReadWholeFile(const std::filesystem::path& path, const TReadOptions& options) {
    // Asked before opening, because CreateFileW without FILE_FLAG_BACKUP_SEMANTICS fails on a
    // folder with an error that doesn't tell it from a denied file.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return failedWith(TReadStatus::Folder);
    }
    // Others may go on reading, writing and even replacing the file while we read it.
    const Handle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        return failedWith(TReadStatus::Failed, lastError());
    }
    const DWORD type = ::GetFileType(file.Get());
    const bool regular = type == FILE_TYPE_DISK;
    if (options.kinds == TReadableKinds::RegularOnly && !regular) {
        return failedWith(TReadStatus::WrongKind);
    }
    if (options.kinds == TReadableKinds::FileOrPipe && !regular && type != FILE_TYPE_PIPE &&
        type != FILE_TYPE_CHAR) {
        return failedWith(TReadStatus::WrongKind);
    }
    // Stays 0 for pipes and devices, or when the size can't be had; the buffer then starts at one
    // byte and grows, unless the content is secret.
    std::size_t expected = 0;
    if (regular) {
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(file.Get(), &size)) {
            if (static_cast<unsigned long long>(size.QuadPart) > options.limit) {
                return failedWith(TReadStatus::TooLarge);
            }
            expected = static_cast<std::size_t>(size.QuadPart);
        }
    }

    TWholeFile result;
    std::string& bytes = result.bytes;
    // A secret goes into one buffer made before the first read: growing it would leave copies.
    const std::size_t room = options.secret ? options.limit + 1 : expected + 1;
    // The extra byte leaves room to see the end: a 10-byte file gets 11, the first read fills 10
    // and the next returns 0 without growing. For a secret it makes limit + 1 bytes detectable.
    bytes.resize(room);
    std::size_t used = 0;
    const auto wipe = [&] {
        ::SecureZeroMemory(bytes.data(), bytes.size());
        bytes.clear();
    };
    for (;;) {
        if (used == bytes.size()) {
            if (options.secret) {
                wipe();
                return failedWith(TReadStatus::TooLarge);
            }
            bytes.resize(bytes.size() * 2 + 4096);
        }
        // At most 16 MiB a read, which also fits the DWORD that ReadFile takes.
        const std::size_t want = std::min<std::size_t>(bytes.size() - used, 1 << 24);
        DWORD got = 0;
        if (!::ReadFile(file.Get(), bytes.data() + used, static_cast<DWORD>(want), &got, nullptr)) {
            const DWORD error = ::GetLastError();
            // A pipe whose writer has closed it ends this way, so it counts as the end of the
            // input.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
                break;
            }
            if (options.secret) {
                wipe();
            }
            return failedWith(TReadStatus::Failed, static_cast<TError>(error));
        }
        if (got == 0) {
            break;
        }
        used += got;
        // Needed despite the size check above: pipes have no size there and a file may grow
        // meanwhile. Exactly limit bytes still pass.
        if (used > options.limit) {
            if (options.secret) {
                wipe();
            }
            return failedWith(TReadStatus::TooLarge);
        }
    }
    // Before the resize, which only moves the string's end and would leave the spare bytes out of
    // reach.
    if (options.secret) {
        ::SecureZeroMemory(bytes.data() + used, bytes.size() - used);
    }
    bytes.resize(used);
    result.status = TReadStatus::Read;
    return result;
}

} // namespace velto::platform
