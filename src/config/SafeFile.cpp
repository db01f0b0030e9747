#include "SafeFile.h"

#include "Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velto {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& target, int error) {
    throw EInOutError("Cannot save the file \"" + target.string() + "\": " + std::strerror(error));
}

ssize_t systemWrite(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

// Creates a new file beside the target; it gets the default permission bits.
int createTemporary(const fs::path& target, fs::path* temporary) {
    static std::mt19937_64 random{std::random_device{}()};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = folder / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                               std::to_string(random() % 1000000000));
        const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void syncFolder(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes in pieces, so that a failing writer can stop part-way as a full disk does.
bool writeAll(int fd, std::string_view content, const TFileWriteFunction& write) {
    constexpr std::size_t piece = 64 * 1024;
    std::size_t done = 0;
    while (done < content.size()) {
        const std::size_t n = std::min(piece, content.size() - done);
        const ssize_t written =
            write ? write(fd, content.data() + done, n) : systemWrite(fd, content.data() + done, n);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::mutex backedUpMutex;
std::set<fs::path>& backedUpPaths() {
    static std::set<fs::path> paths;
    return paths;
}

fs::path identity(const fs::path& target) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(target, ec), ec);
    return ec ? fs::absolute(target) : p;
}

void replaceFile(const fs::path& requested, std::string_view content, const TFileWriteFunction& write,
                 std::optional<mode_t> mode) {
    fs::path target = requested;
    // Replace what a link points to, not the link.
    std::error_code ec;
    if (fs::is_symlink(requested, ec)) {
        const fs::path resolved = fs::canonical(requested, ec);
        if (!ec)
            target = resolved;
    }

    struct stat old {};
    if (!mode && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;

    fs::path temporary;
    const int fd = createTemporary(target, &temporary);
    if (fd < 0)
        fail(requested, errno);

    int error = 0;
    // The bits are set before any content is written, so a secret never sits in a file more
    // open than the one it replaces.
    if (mode && ::fchmod(fd, *mode) != 0)
        error = errno;
    else if (!writeAll(fd, content, write))
        error = errno;
    else if (::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(requested, error);
    }
    syncFolder(target);
}

} // namespace

void ReplaceFileSafely(const fs::path& target, std::string_view content, const TFileWriteFunction& write) {
    replaceFile(target, content, write, std::nullopt);
}

void SaveFileWithBackup(const fs::path& target, std::string_view content, const TFileWriteFunction& write) {
    const fs::path key = identity(target);
    bool firstSave = false;
    {
        std::lock_guard lock(backedUpMutex);
        firstSave = !backedUpPaths().contains(key);
    }
    struct stat info {};
    if (firstSave && ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        std::ifstream in(target, std::ios::binary);
        std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            throw EInOutError("Cannot read the file \"" + target.string() + "\" to keep a backup");
        fs::path backup = target;
        backup += ".bak";
        replaceFile(backup, old, write, info.st_mode & 07777);
        std::lock_guard lock(backedUpMutex);
        backedUpPaths().insert(key);
    }
    ReplaceFileSafely(target, content, write);
    std::lock_guard lock(backedUpMutex);
    // The file is now this run's own; a backup of it would not hold the earlier file.
    backedUpPaths().insert(key);
}

} // namespace velto
