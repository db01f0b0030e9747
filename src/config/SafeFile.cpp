#include "config/SafeFile.h"

#include "config/internal/FileDescriptor.h"
#include "protection/Errors.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velto {

namespace fs = std::filesystem;

namespace {

// What failed, for the message: saving a file or reading one.
enum class Action { save, read };

[[noreturn]] void fail(const fs::path& target, const std::string& reason, Action action = Action::save) {
    throw EInOutError(std::string(action == Action::save ? "Cannot save" : "Cannot read") + " the file \"" +
                      target.string() + "\": " + reason);
}

[[noreturn]] void fail(const fs::path& target, int error, Action action = Action::save) {
    fail(target, std::strerror(error), action);
}

ssize_t systemWrite(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// --- Temporary files of saves in progress, for a signal handler -------------------------------

// Fixed slots of plain characters: a signal handler may read them, but may not allocate.
struct RegisteredTemporary {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 holds a path
    char path[PATH_MAX];
};
RegisteredTemporary registry[8];

int registerTemporary(const fs::path& temporary) noexcept {
    const std::string& text = temporary.native();
    if (text.size() >= PATH_MAX) {
        return -1;
    }
    for (int slot = 0; slot < static_cast<int>(std::size(registry)); ++slot) {
        int expected = 0;
        if (registry[slot].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(registry[slot].path, text.c_str(), text.size() + 1);
            registry[slot].state.store(2);
            return slot;
        }
    }
    return -1; // more saves at once than slots: this one is not cleaned up on a signal
}

void unregisterTemporary(int slot) noexcept {
    if (slot >= 0) {
        registry[slot].state.store(0);
    }
}

// Holds SIGINT, SIGTERM and SIGHUP back in this thread while it lives: creating a temporary
// file and registering it, or renaming it and forgetting it, happen as one step for a handler.
class InterruptionsHeld {
public:
    InterruptionsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &held, &FPrevious);
    }
    ~InterruptionsHeld() { ::pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr); }
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

private:
    sigset_t FPrevious;
};

// A temporary file beside the target, registered for the signal handler until it is renamed
// over the target or removed.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target) {
        static std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const InterruptionsHeld held;
            FPath = folderOf(target) / (temporaryPrefix(target) + std::to_string(::getpid()) + "-" +
                                        std::to_string(random() % 1000000000));
            FSlot = registerTemporary(FPath);
            FFd = TFileDescriptor(::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (FFd) {
                FOurs = true;
                return;
            }
            const int error = errno;
            unregisterTemporary(std::exchange(FSlot, -1));
            if (error != EEXIST) {
                errno = error;
                return;
            }
        }
        errno = EEXIST;
    }
    ~TemporaryFile() {
        FFd.close();
        if (FOurs) {
            const InterruptionsHeld held;
            ::unlink(FPath.c_str());
            unregisterTemporary(FSlot);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool created() const { return static_cast<bool>(FFd); }
    int fd() const { return FFd.get(); }
    int close() { return FFd.close(); }
    const fs::path& path() const { return FPath; }

    // Renames the file over the target; afterwards it is no longer ours to remove.
    int renameOver(const fs::path& target) {
        const InterruptionsHeld held;
        if (::rename(FPath.c_str(), target.c_str()) != 0) {
            return errno;
        }
        unregisterTemporary(std::exchange(FSlot, -1));
        FOurs = false;
        return 0;
    }

    // Temporary files are named "." + NAME + ".tmp" + PID + "-" + NUMBER beside the target.
    static std::string temporaryPrefix(const fs::path& target) {
        return "." + target.filename().string() + ".tmp";
    }

private:
    fs::path FPath;
    TFileDescriptor FFd;
    int FSlot = -1;
    bool FOurs = false; // created and not yet renamed: removed with this object
};

// --- What is at the target ----------------------------------------------------------------------

struct Target {
    fs::path path; // the file to replace: the one a symbolic link names
    std::optional<struct stat> existing;
};

std::string kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a named pipe (FIFO)";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

[[noreturn]] void failNotRegular(const fs::path& requested, mode_t mode, Action action) {
    if (S_ISDIR(mode)) {
        fail(requested, EISDIR, action);
    }
    fail(requested,
         "it is " + kindOf(mode) + (action == Action::save ? ", and only regular files are replaced" : ""),
         action);
}

// Follows symbolic links (also one whose file doesn't exist yet) to the file to replace, and
// refuses anything there that is not a regular file.
Target resolve(const fs::path& requested, Action action) {
    fs::path path = requested;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                return {path, std::nullopt};
            }
            fail(requested, errno, action);
        }
        if (S_ISLNK(info.st_mode)) {
            if (hops == 40) {
                fail(requested, ELOOP, action);
            }
            std::error_code ec;
            const fs::path link = fs::read_symlink(path, ec);
            if (ec) {
                fail(requested, ec.value(), action);
            }
            path = link.is_absolute() ? link : folderOf(path) / link;
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            failNotRegular(requested, info.st_mode, action);
        }
        return {path, info};
    }
}

std::string readAll(int fd, const fs::path& file, off_t sizeHint, Action action) {
    std::string bytes;
    if (const int error = ReadAllFrom(fd, bytes, sizeHint > 0 ? static_cast<std::size_t>(sizeHint) : 0)) {
        fail(file, error, action);
    }
    return bytes;
}

// The current content of the regular file at `path` (reported as `requested`).
std::string readCurrent(const fs::path& path, const fs::path& requested, Action action) {
    // Non-blocking, so that a named pipe swapped in meanwhile cannot hang the save.
    const TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        fail(requested, errno, action);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        fail(requested, errno, action);
    }
    if (!S_ISREG(info.st_mode)) {
        failNotRegular(requested, info.st_mode, action);
    }
    return readAll(fd.get(), requested, info.st_size, action);
}

// --- Writing ------------------------------------------------------------------------------------

// Writes in pieces, so that a failing writer can stop part-way as a full disk does.
bool writeAll(int fd, std::string_view content, const TFileWriteFunction& write) {
    constexpr std::size_t piece = 64 * 1024;
    std::size_t done = 0;
    while (done < content.size()) {
        const std::size_t n = std::min(piece, content.size() - done);
        const ssize_t written =
            write ? write(fd, content.data() + done, n) : systemWrite(fd, content.data() + done, n);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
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

std::string userName(uid_t uid) {
    std::vector<char> buffer(16 * 1024);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string(found->pw_name) + " (" + std::to_string(uid) + ")";
    }
    return std::to_string(uid);
}

std::string groupName(gid_t gid) {
    std::vector<char> buffer(16 * 1024);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string(found->gr_name) + " (" + std::to_string(gid) + ")";
    }
    return std::to_string(gid);
}

// Gives the new file the owner, group and permission bits to keep, before any content is
// written, so that a secret never sits in a file more open than the one it replaces and the
// service that reads the file can still read it.
void takeOver(const TemporaryFile& file, const struct stat& keep, const fs::path& requested) {
    struct stat mine {};
    if (::fstat(file.fd(), &mine) != 0) {
        fail(requested, errno);
    }
    if ((mine.st_uid != keep.st_uid || mine.st_gid != keep.st_gid) &&
        ::fchown(file.fd(), keep.st_uid, keep.st_gid) != 0) {
        fail(requested, "its owner " + userName(keep.st_uid) + " and group " + groupName(keep.st_gid) +
                            " cannot be kept: " + std::strerror(errno));
    }
    // After the owner: changing it may clear the set-user-ID and set-group-ID bits.
    if (::fchmod(file.fd(), keep.st_mode & 07777) != 0) {
        fail(requested, errno);
    }
}

// The PID in a name of our temporary-file pattern for the target, or 0 for any other name.
pid_t temporaryOwner(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix)) {
        return 0;
    }
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    pid_t pid = 0;
    const auto [dash, pidError] = std::from_chars(first, last, pid);
    if (pidError != std::errc() || pid <= 0 || dash == last || *dash != '-' || dash + 1 == last) {
        return 0;
    }
    unsigned long long number = 0;
    const auto [end, numberError] = std::from_chars(dash + 1, last, number);
    return numberError == std::errc() && end == last ? pid : 0;
}

// A save killed before its rename leaves its temporary file behind. Once a later save of the
// target has succeeded, such leftovers go: only files of our own pattern, and only when their
// process is gone, or when an hour has passed since they were written (their PID may have been
// taken again). A temporary file of a save still running elsewhere is kept.
void removeStaleTemporaries(const fs::path& target) {
    const std::string prefix = TemporaryFile::temporaryPrefix(target);
    const std::time_t now = std::time(nullptr);
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t owner = temporaryOwner(it->path().filename().string(), prefix);
        struct stat info {};
        if (owner == 0 || ::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        const bool ownerGone = owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH;
        if (ownerGone || now - info.st_mtime > 3600) {
            ::unlink(it->path().c_str());
        }
    }
}

void syncFolder(const fs::path& target) {
    const TFileDescriptor fd(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.get());
    }
}

// Writes the content to a new temporary file beside the target and renames it over the target.
// `keep` holds the owner, group and permission bits to give it; without it the new file gets
// the defaults.
void writeAndRename(const Target& target, const fs::path& requested, std::string_view content,
                    const TFileWriteFunction& write, const struct stat* keep) {
    TemporaryFile temporary(target.path);
    if (!temporary.created()) {
        fail(requested, errno);
    }
    if (keep != nullptr) {
        takeOver(temporary, *keep, requested);
    }
    int error = 0;
    if (!writeAll(temporary.fd(), content, write)) {
        error = errno;
    } else if (::fsync(temporary.fd()) != 0) {
        error = errno;
    }
    if (const int closed = temporary.close(); closed != 0 && error == 0) {
        error = closed;
    }
    if (error == 0) {
        error = temporary.renameOver(target.path);
    }
    if (error != 0) {
        fail(requested, error);
    }
    syncFolder(target.path);
    removeStaleTemporaries(target.path);
}

TSaveResult replace(const fs::path& requested, std::string_view content, const TFileWriteFunction& write,
                    const struct stat* keep) {
    const Target target = resolve(requested, Action::save);
    if (target.existing && readCurrent(target.path, requested, Action::save) == content) {
        return TSaveResult::Unchanged;
    }
    if (keep == nullptr && target.existing) {
        keep = &*target.existing;
    }
    writeAndRename(target, requested, content, write, keep);
    return TSaveResult::Written;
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

} // namespace

int ReadAllFrom(int fd, std::string& bytes, std::size_t sizeHint) {
    bytes.reserve(bytes.size() + sizeHint);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

TSaveResult ReplaceFileSafely(const fs::path& target, std::string_view content,
                              const TFileWriteFunction& write) {
    return replace(target, content, write, nullptr);
}

TSaveResult SaveFileWithBackup(const fs::path& target, std::string_view content,
                               const TFileWriteFunction& write) {
    // Everything is checked and compared before the first byte is written.
    const Target resolved = resolve(target, Action::save);
    std::optional<std::string> old;
    if (resolved.existing) {
        old = readCurrent(resolved.path, target, Action::save);
        if (*old == content) {
            return TSaveResult::Unchanged;
        }
    }
    const fs::path key = identity(target);
    bool firstSave = false;
    {
        std::lock_guard lock(backedUpMutex);
        firstSave = !backedUpPaths().contains(key);
    }
    fs::path backup = target;
    backup += ".bak";
    bool backupWritten = false;
    if (firstSave && old) {
        replace(backup, *old, write, &*resolved.existing);
        backupWritten = true;
        std::lock_guard lock(backedUpMutex);
        backedUpPaths().insert(key);
    }
    writeAndRename(resolved, target, content, write, resolved.existing ? &*resolved.existing : nullptr);
    if (!backupWritten) {
        removeStaleTemporaries(backup);
    }
    std::lock_guard lock(backedUpMutex);
    // The file is now this run's own; a backup of it would not hold the earlier file.
    backedUpPaths().insert(key);
    return TSaveResult::Written;
}

std::string ReadRegularFile(const fs::path& file) {
    const Target target = resolve(file, Action::read);
    if (!target.existing) {
        fail(file, ENOENT, Action::read);
    }
    return readCurrent(target.path, file, Action::read);
}

int RemoveTemporariesOfSavesInProgress() noexcept {
    int removed = 0;
    for (RegisteredTemporary& slot : registry) {
        if (slot.state.load() == 2 && ::unlink(slot.path) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace velto
