#include "SafeFile.h"

#include "Errors.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <ctime>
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

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Temporary files are named "." + NAME + ".tmp" + PID + "-" + NUMBER beside the target.
std::string temporaryPrefix(const fs::path& target) {
    return "." + target.filename().string() + ".tmp";
}

// Creates a new file beside the target; it gets the default permission bits.
int createTemporary(const fs::path& target, fs::path* temporary) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = folderOf(target) / (temporaryPrefix(target) + std::to_string(::getpid()) + "-" +
                                         std::to_string(random() % 1000000000));
        const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The PID in a name of our temporary-file pattern for the target, or 0 for any other name.
pid_t temporaryOwner(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix))
        return 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    pid_t pid = 0;
    const auto [dash, pidError] = std::from_chars(first, last, pid);
    if (pidError != std::errc() || pid <= 0 || dash == last || *dash != '-' || dash + 1 == last)
        return 0;
    unsigned long long number = 0;
    const auto [end, numberError] = std::from_chars(dash + 1, last, number);
    return numberError == std::errc() && end == last ? pid : 0;
}

// A save killed before its rename leaves its temporary file behind. Once a later save of the
// target has succeeded, such leftovers go: only files of our own pattern, and only when their
// process is gone, or when an hour has passed since they were written (their PID may have been
// taken again). A temporary file of a save still running elsewhere is kept.
void removeStaleTemporaries(const fs::path& target) {
    const std::string prefix = temporaryPrefix(target);
    const std::time_t now = std::time(nullptr);
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t owner = temporaryOwner(it->path().filename().string(), prefix);
        struct stat info {};
        if (owner == 0 || ::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const bool ownerGone = owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH;
        if (ownerGone || now - info.st_mtime > 3600)
            ::unlink(it->path().c_str());
    }
}

void syncFolder(const fs::path& target) {
    const int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    removeStaleTemporaries(target);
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
    fs::path backup = target;
    backup += ".bak";
    bool backupWritten = false;
    struct stat info {};
    if (firstSave && ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        std::ifstream in(target, std::ios::binary);
        std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            throw EInOutError("Cannot read the file \"" + target.string() + "\" to keep a backup");
        replaceFile(backup, old, write, info.st_mode & 07777);
        backupWritten = true;
        std::lock_guard lock(backedUpMutex);
        backedUpPaths().insert(key);
    }
    ReplaceFileSafely(target, content, write);
    if (!backupWritten)
        removeStaleTemporaries(backup);
    std::lock_guard lock(backedUpMutex);
    // The file is now this run's own; a backup of it would not hold the earlier file.
    backedUpPaths().insert(key);
}

} // namespace velto
