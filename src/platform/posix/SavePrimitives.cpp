/*
 * Wraps the system calls that a file save is made of, with failures handed back as errno values.
 * TTemporary::Create makes a new file in a TFolder; then CommitAs renames it to its final name, or
 * the destructor removes it. Until then its folder handle and name stand in registry, a table
 * shared by the whole process, from which RemoveTemporariesInProgress unlinks what is left.
 * SIGINT, SIGTERM and SIGHUP are held back while file and table change together. The TFolder must
 * outlive the temporary, which keeps only a pointer to it.
 */
#include "platform/SavePrimitives.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velto::platform {

const TError kNoSuchFile = ENOENT;
const TError kFileExists = EEXIST;
const TError kIsAFolder = EISDIR;
const TError kNotAFolder = ENOTDIR;
const TError kTooManyLinks = ELOOP;
const TError kWouldBlock = EWOULDBLOCK;
const TError kAccessDenied = EACCES;
const TError kNotPermitted = EPERM;
const TError kNoSpace = ENOSPC;
const TError kReadOnlyFileSystem = EROFS;

namespace {

TFileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return TFileKind::Regular;
    }
    if (S_ISDIR(mode)) {
        return TFileKind::Folder;
    }
    if (S_ISLNK(mode)) {
        return TFileKind::Link;
    }
    if (S_ISFIFO(mode)) {
        return TFileKind::Pipe;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return TFileKind::Device;
    }
    if (S_ISSOCK(mode)) {
        return TFileKind::Socket;
    }
    return TFileKind::Other;
}

TFileInfo infoOf(const struct stat& s) {
    TFileInfo info;
    info.kind = kindOf(s.st_mode);
    info.device = s.st_dev;
    info.inode = s.st_ino;
    info.size = static_cast<std::uint64_t>(s.st_size);
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
    info.modifiedNs = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    info.owner = s.st_uid;
    info.group = s.st_gid;
    // Keeps the permission, set-ID and sticky bits; the file type is already in kind.
    info.mode = s.st_mode & 07777;
    return info;
}

// For calls that return 0 or set errno; nothing may come between the call and this, or errno could
// change.
TError result(int returned) {
    return returned == 0 ? 0 : errno;
}

// Holds SIGINT, SIGTERM and SIGHUP back in this thread while it lives.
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
    // Puts the earlier mask back instead of unblocking, so signals that were already blocked stay
    // so. One that arrived meanwhile is pending and is delivered now.
    ~InterruptionsHeld() { ::pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr); }
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

private:
    sigset_t FPrevious;
};

// Fixed slots of plain characters: a signal handler may read them, but may not allocate.
struct RegisteredTemporary {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 holds a name
    int folder = -1;
    char name[NAME_MAX + 1];
};
RegisteredTemporary registry[8];

int registerTemporary(int folder, const std::string& name) noexcept {
    // The longest name accepted, NAME_MAX characters, fills the slot's array exactly with its
    // ending zero.
    if (name.size() > NAME_MAX) {
        return -1;
    }
    for (int slot = 0; slot < static_cast<int>(std::size(registry)); ++slot) {
        int expected = 0;
        // Only one thread can turn a given slot from 0 to 1, so two saves never fill the same one.
        if (registry[slot].state.compare_exchange_strong(expected, 1)) {
            registry[slot].folder = folder;
            std::memcpy(registry[slot].name, name.c_str(), name.size() + 1);
            // Stored last: RemoveTemporariesInProgress passes over state 1, so it never uses a
            // half-copied name.
            registry[slot].state.store(2);
            return slot;
        }
    }
    return -1; // more saves at once than slots: this one is not cleaned up on a signal
}

void unregisterTemporary(int slot) noexcept {
    // Create passes on the -1 of a temporary that got no slot.
    if (slot >= 0) {
        registry[slot].state.store(0);
    }
}

} // namespace

std::string ErrorText(TError error) {
    return std::strerror(error);
}

std::uint32_t CurrentUser() {
    return ::geteuid();
}

namespace {

// "name (number)" through a reentrant lookup of the account files, or the number alone.
template <typename Entry, typename Id>
std::string accountName(Id id, int (*lookup)(Id, Entry*, char*, std::size_t, Entry**), char* Entry::*name) {
    std::vector<char> buffer(16 * 1024);
    Entry entry{};
    Entry* found = nullptr;
    // Both lookups return 0 with found left null when the number has no entry; the number alone is
    // the answer then.
    if (lookup(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string(found->*name) + " (" + std::to_string(id) + ")";
    }
    return std::to_string(id);
}

} // namespace

bool IsSuperUser() {
    return ::geteuid() == 0;
}

std::string UserName(std::uint32_t user) {
    return accountName<passwd>(static_cast<uid_t>(user), ::getpwuid_r, &passwd::pw_name);
}

std::string GroupName(std::uint32_t group) {
    return accountName<struct group>(static_cast<gid_t>(group), ::getgrgid_r, &group::gr_name);
}

int CurrentProcess() {
    return ::getpid();
}

bool ProcessIsGone(int process) {
    // Signal 0 only checks and sends nothing. EPERM means the process exists but may not be
    // signalled, so ESRCH alone counts as gone.
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

TError StatPath(const std::string& path, std::optional<TFileInfo>& info) {
    struct stat s {};
    if (::lstat(path.c_str(), &s) != 0) {
        info.reset();
        // A missing file is an answer here, not an error: 0 with info empty. StatFollowingLinks
        // returns ENOENT instead.
        return errno == ENOENT ? 0 : errno;
    }
    info = infoOf(s);
    return 0;
}

TError StatFollowingLinks(const std::filesystem::path& path, std::optional<TFileInfo>& info) {
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) {
        info.reset();
        return errno;
    }
    info = infoOf(s);
    return 0;
}

TError ReadLink(const std::string& path, std::string& target) {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        return errno;
    }
    // readlink cuts a long target without saying so, so a full buffer may hold only part of it and
    // is refused. It writes no ending zero either, hence the assignment by length.
    if (static_cast<std::size_t>(n) >= buffer.size()) {
        return ENAMETOOLONG;
    }
    target.assign(buffer.data(), static_cast<std::size_t>(n));
    return 0;
}

// --- TFile --------------------------------------------------------------------------------------

TError TFile::Info(TFileInfo& info) const {
    struct stat s {};
    if (::fstat(FHandle, &s) != 0) {
        return errno;
    }
    info = infoOf(s);
    return 0;
}

long WriteSome(int handle, const void* data, std::size_t size) {
    // May take fewer bytes than given; on -1 the reason is in errno.
    return ::write(handle, data, size);
}

TError TFile::ReadAll(std::string& bytes, std::size_t sizeHint) const {
    return ReadAllFrom(FHandle, bytes, sizeHint);
}

TError ReadAllFrom(int handle, std::string& bytes, std::size_t sizeHint) {
    // Adds to what bytes already holds. The hint only saves reallocations, as reading goes on to
    // the end of the input whatever its size.
    bytes.reserve(bytes.size() + sizeHint);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(handle, buffer, sizeof buffer);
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

TError TFile::SetOwner(std::uint32_t owner, std::uint32_t group) const {
    return result(::fchown(FHandle, owner, group));
}

TError TFile::SetMode(std::uint32_t mode) const {
    return result(::fchmod(FHandle, mode & 07777));
}

TError TFile::TakeOwnerAndMode(std::uint32_t owner, std::uint32_t group, std::uint32_t mode) const {
    struct stat mine {};
    if (::fstat(FHandle, &mine) != 0) {
        return errno;
    }
    // Skipped when both already match, so a process that may not change owners does not fail over
    // nothing.
    if ((mine.st_uid != owner || mine.st_gid != group) && ::fchown(FHandle, owner, group) != 0) {
        return errno;
    }
    // The mode comes after the owner because fchown can clear the set-user-ID and set-group-ID
    // bits.
    return SetMode(mode);
}

TError TFile::Sync() const {
    return result(::fsync(FHandle));
}

TError TFile::TryLock() const {
    for (;;) {
        // Does not wait: a lock held elsewhere comes back at once as kWouldBlock.
        if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

TError TFile::Close() {
    if (FHandle < 0) {
        return 0;
    }
    // The handle is forgotten before the close, even one that fails, so a second Close cannot hit
    // a number the system has since given to another file.
    return result(::close(std::exchange(FHandle, -1)));
}

// --- TFolder ------------------------------------------------------------------------------------

void TFolder::release() noexcept {
    if (FHandle >= 0) {
        ::close(std::exchange(FHandle, -1));
    }
}

TError TFolder::Open(const std::string& path) {
    const int handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed open leaves the folder held so far in place.
    if (handle < 0) {
        return errno;
    }
    *this = TFolder();
    FHandle = handle;
    FPath = path;
    return 0;
}

TError TFolder::Stat(const std::string& name, std::optional<TFileInfo>& info) const {
    struct stat s {};
    if (::fstatat(FHandle, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
        info.reset();
        return errno == ENOENT ? 0 : errno;
    }
    info = infoOf(s);
    return 0;
}

TError TFolder::OpenForReading(const std::string& name, TFile& file) const {
    // O_NONBLOCK keeps a named pipe from waiting for a writer, and O_NOFOLLOW makes a link in
    // place of the file fail with kTooManyLinks.
    const int handle = ::openat(FHandle, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (handle < 0) {
        return errno;
    }
    file = TFile(handle);
    return 0;
}

TError TFolder::CreatePrivate(const std::string& name, TFile& file) const {
    // O_EXCL refuses a name already taken, even by a dangling link, with kFileExists. Mode 0600
    // closes the file to group and others from its first moment.
    const int handle =
        ::openat(FHandle, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0) {
        return errno;
    }
    file = TFile(handle);
    return 0;
}

TError TFolder::OpenLockFile(const std::string& name, TFile& file, bool& created) const {
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Creating exclusively first is what tells created from found; one open with plain O_CREAT
        // would not show which happened.
        int handle = ::openat(FHandle, name.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (handle >= 0) {
            created = true;
            file = TFile(handle);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
        handle = ::openat(FHandle, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (handle >= 0) {
            created = false;
            file = TFile(handle);
            return 0;
        }
        if (errno != ENOENT) {
            return errno;
        }
        // Removed between the two calls: try again.
    }
    // Ten times the file was there for the first call and gone for the second.
    return EAGAIN;
}

TError TFolder::Rename(const std::string& from, const std::string& to) const {
    // An existing file called `to` is replaced in one step, so its readers find the old file or
    // the new one, not a gap.
    return result(::renameat(FHandle, from.c_str(), FHandle, to.c_str()));
}

TError TFolder::Remove(const std::string& name) const {
    return result(::unlinkat(FHandle, name.c_str(), 0));
}

TError TFolder::Sync() const {
    // A rename or removal is a change to the folder, which syncing the file itself need not bring
    // to disk.
    return result(::fsync(FHandle));
}

TError TFolder::List(std::vector<std::string>& names) const {
    // A descriptor of its own, since closedir closes the one given to fdopendir, and FHandle must
    // stay open.
    const int handle = ::openat(FHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        return errno;
    }
    DIR* listing = ::fdopendir(handle);
    if (listing == nullptr) {
        // Kept before close, which may overwrite errno.
        const TError error = errno;
        ::close(handle);
        return error;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    return 0;
}

// --- TTemporary ---------------------------------------------------------------------------------

TError TTemporary::Create(const TFolder& folder, const std::string& prefix) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Made anew for each attempt, so a pending signal gets through between two tries.
        const InterruptionsHeld held;
        std::string name = prefix + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000);
        // Registered before the file exists, so that a file with a slot is in the table from its
        // first moment.
        const int slot = registerTemporary(folder.Handle(), name);
        TFile file;
        const TError error = folder.CreatePrivate(name, file);
        if (error == 0) {
            FFolder = &folder;
            FName = std::move(name);
            FFile = std::move(file);
            FSlot = slot;
            return 0;
        }
        unregisterTemporary(slot);
        // Only a taken name is worth another random number; other errors would come back.
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

TError TTemporary::CommitAs(const std::string& name, volatile std::sig_atomic_t* done) {
    const InterruptionsHeld held;
    // After a failed rename FFolder and the slot stay set, so the destructor still removes the
    // temporary.
    if (const TError error = FFolder->Rename(FName, name)) {
        return error;
    }
    unregisterTemporary(std::exchange(FSlot, -1));
    // Tells the destructor that nothing is left to remove.
    FFolder = nullptr;
    // Set while the signals are still held, so a handler for them in this thread cannot run
    // between the rename and the flag.
    if (done != nullptr) {
        *done = 1;
    }
    return 0;
}

TTemporary::~TTemporary() {
    FFile.Close();
    if (FFolder != nullptr) {
        const InterruptionsHeld held;
        // Removed first and unregistered second, so the table does not lose a file that is still
        // there.
        FFolder->Remove(FName);
        unregisterTemporary(FSlot);
    }
}

int RemoveTemporariesInProgress() noexcept {
    int removed = 0;
    for (RegisteredTemporary& slot : registry) {
        // Uses just the stored handle and characters, with no allocation. A slot whose file is not
        // created yet fails to unlink and is not counted.
        if (slot.state.load() == 2 && ::unlinkat(slot.folder, slot.name, 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace velto::platform
