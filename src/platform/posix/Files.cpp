#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::platform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : FFd(fd) {}
    ~Descriptor() {
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return FFd; }

private:
    int FFd;
};

bool accepted(TReadableKinds kinds, mode_t mode) {
    switch (kinds) {
    case TReadableKinds::AnyNoWait:
        return true;
    case TReadableKinds::RegularOnly:
        return S_ISREG(mode);
    case TReadableKinds::FileOrPipe:
        return S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode);
    }
    return false;
}

TWholeFile failed(TReadStatus status, TError error = 0) {
    TWholeFile result;
    result.status = status;
    result.error = error;
    return result;
}

// Reads into a buffer of a fixed size, made before the first read: at most its size.
TError readInto(int fd, std::string& bytes, std::size_t& done) {
    done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

TWholeFile ReadWholeFile(const std::filesystem::path& path, const TReadOptions& options) {
    // Without waiting unless a writer is expected, so that a named pipe in place of the file
    // cannot hang the program; no terminal becomes ours by being opened.
    const int wait = options.kinds == TReadableKinds::FileOrPipe ? 0 : O_NONBLOCK;
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | wait));
    if (fd.get() < 0) {
        return failed(TReadStatus::Failed, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return failed(TReadStatus::Failed, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return options.kinds == TReadableKinds::AnyNoWait ? failed(TReadStatus::Failed, EISDIR)
                                                          : failed(TReadStatus::Folder);
    }
    if (!accepted(options.kinds, info.st_mode)) {
        return failed(TReadStatus::WrongKind);
    }
    const bool bounded = options.limit != std::numeric_limits<std::size_t>::max();
    if (bounded && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > options.limit) {
        return failed(TReadStatus::TooLarge);
    }
    TWholeFile result;
    if (options.secret && bounded) {
        // One buffer of the full size from the start, one byte more than the limit to tell a
        // longer input from one of exactly the limit.
        result.bytes.assign(options.limit + 1, '\0');
        std::size_t done = 0;
        const TError error = readInto(fd.get(), result.bytes, done);
        if (error != 0 || done > options.limit) {
            ::explicit_bzero(result.bytes.data(), result.bytes.size());
            return failed(error != 0 ? TReadStatus::Failed : TReadStatus::TooLarge, error);
        }
        result.bytes.resize(done);
        result.status = TReadStatus::Read;
        return result;
    }
    const std::size_t hint = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    result.bytes.reserve(std::min(hint, options.limit));
    char buffer[64 * 1024];
    while (result.bytes.size() <= options.limit) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            result.status = TReadStatus::Read;
            return result;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failed(TReadStatus::Failed, errno);
        }
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return failed(TReadStatus::TooLarge);
}

} // namespace velto::platform
