#pragma once

// The system calls behind a safe save: a folder opened once and worked in by name, private
// temporary files renamed into place, owner and permission bits handed on, an advisory lock, and
// names looked at without following links. The POSIX implementation is in posix/; another system
// implements the same declarations. Errors are the system's error numbers (0: success), so that
// the layers above can word their messages themselves.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velto::platform {

using TError = int;

// The system's words for an error number ("No such file or directory").
std::string ErrorText(TError error);

// Error numbers the layers above test for.
extern const TError kNoSuchFile;
extern const TError kFileExists;
extern const TError kIsAFolder;
extern const TError kNotAFolder;
extern const TError kTooManyLinks;
extern const TError kWouldBlock;
extern const TError kAccessDenied;
extern const TError kNotPermitted;
extern const TError kNoSpace;
extern const TError kReadOnlyFileSystem;

enum class TFileKind { Regular, Folder, Link, Pipe, Device, Socket, Other };

// What the system tells about a file; for a name, about the name itself (a link is not followed).
struct TFileInfo {
    TFileKind kind = TFileKind::Other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // since 1970-01-01 UTC
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0; // permission bits with set-user-ID, set-group-ID and sticky (07777)
};

// The user this process acts for, and whether that is the superuser.
std::uint32_t CurrentUser();
bool IsSuperUser();
// "name (number)", or the number alone when the system knows no name.
std::string UserName(std::uint32_t user);
std::string GroupName(std::uint32_t group);

int CurrentProcess();
// True when no process with this id runs any more.
bool ProcessIsGone(int process);

// The name at `path` itself, a link not followed; nothing when there is none.
TError StatPath(const std::string& path, std::optional<TFileInfo>& info);
// The file the path leads to, links followed; nothing when there is none (a dangling link
// included: any failure of the lookup leaves it empty and says why).
TError StatFollowingLinks(const std::filesystem::path& path, std::optional<TFileInfo>& info);
// What a symbolic link holds.
TError ReadLink(const std::string& path, std::string& target);

// Writes to an open descriptor: the count written, or -1 with the error in errno (as a save's
// write function reports it).
long WriteSome(int handle, const void* data, std::size_t size);
// Appends everything left to read from an open descriptor, reserving sizeHint bytes first.
TError ReadAllFrom(int handle, std::string& bytes, std::size_t sizeHint = 0);

// One open file, closed when it goes.
class TFile {
public:
    TFile() = default;
    explicit TFile(int handle) noexcept : FHandle(handle) {}
    ~TFile();
    TFile(TFile&& other) noexcept;
    TFile& operator=(TFile&& other) noexcept;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool IsOpen() const { return FHandle >= 0; }
    // The descriptor that a write function of the save writes to.
    int Handle() const { return FHandle; }

    TError Info(TFileInfo& info) const;
    // Appends everything left to read, reserving sizeHint bytes first.
    TError ReadAll(std::string& bytes, std::size_t sizeHint = 0) const;
    // Gives the file this owner and group (when they differ), then the permission bits: after the
    // owner, since changing it may clear the set-user-ID and set-group-ID bits.
    TError TakeOwnerAndMode(std::uint32_t owner, std::uint32_t group, std::uint32_t mode) const;
    TError SetOwner(std::uint32_t owner, std::uint32_t group) const;
    TError SetMode(std::uint32_t mode) const;
    TError Sync() const;
    // An exclusive advisory lock, without waiting: kWouldBlock while another holds it. The system
    // releases it when the file is closed, also when the process dies.
    TError TryLock() const;
    // Closes now; the error of a failed close (a delayed write error of some filesystems).
    TError Close();

private:
    int FHandle = -1;
};

// A folder opened once, so that every step of a save acts on the same folder whatever happens to
// the path that led to it.
class TFolder {
public:
    TFolder() = default;
    TFolder(TFolder&& other) noexcept;
    TFolder& operator=(TFolder&& other) noexcept;
    ~TFolder();
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    TError Open(const std::string& path);
    const std::string& Path() const { return FPath; }
    int Handle() const { return FHandle; }

    // The name in the folder, a link not followed; nothing when there is none.
    TError Stat(const std::string& name, std::optional<TFileInfo>& info) const;
    // Opens a file of the folder for reading; a link is refused (kTooManyLinks) and a named pipe
    // does not block.
    TError OpenForReading(const std::string& name, TFile& file) const;
    // Creates a new file readable and writable by its owner alone from its first byte; fails with
    // kFileExists when the name is taken (a link included).
    TError CreatePrivate(const std::string& name, TFile& file) const;
    // Opens the file for a lock: created private when missing (`created` says so), never through
    // a link.
    TError OpenLockFile(const std::string& name, TFile& file, bool& created) const;
    // Renames within the folder; a link at `to` is replaced, not followed.
    TError Rename(const std::string& from, const std::string& to) const;
    TError Remove(const std::string& name) const;
    TError Sync() const;
    TError List(std::vector<std::string>& names) const;

private:
    // Closes the handle, if any, the way this system closes a folder's.
    void release() noexcept;

    int FHandle = -1;
    std::string FPath;
};

// A private temporary file of a save in a folder. From its creation to its rename it is listed
// for RemoveTemporariesInProgress; SIGINT, SIGTERM and SIGHUP are held back while it is created
// or renamed, so a signal handler never finds one half made or already renamed. Removed when it
// goes unless committed.
class TTemporary {
public:
    TTemporary() = default;
    ~TTemporary();
    TTemporary(const TTemporary&) = delete;
    TTemporary& operator=(const TTemporary&) = delete;

    // Creates `prefix` + process id + "-" + a random number in the folder, which must outlive it.
    TError Create(const TFolder& folder, const std::string& prefix);
    TFile& File() { return FFile; }
    const std::string& Name() const { return FName; }
    // Renames it to `name` in its folder; afterwards it is no longer ours to remove. `done`, when
    // given, is set to 1 in the same step, for a signal handler to tell that the rename happened.
    TError CommitAs(const std::string& name, volatile std::sig_atomic_t* done = nullptr);

private:
    const TFolder* FFolder = nullptr;
    std::string FName;
    TFile FFile;
    int FSlot = -1;
};

// For a signal handler: removes the temporaries of saves in progress; how many. Async-signal-safe.
int RemoveTemporariesInProgress() noexcept;

} // namespace velto::platform
