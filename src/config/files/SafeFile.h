#pragma once

#include "config/files/FileStamp.h"
#include "platform/SavePrimitives.h"
#include "protection/Errors.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// Writes bytes to an open file like platform::WriteSome: the count written, or -1 with errno set.
// Tests pass one that fails part-way to stand for a full disk.
using TFileWriteFunction = std::function<std::ptrdiff_t(int fd, const void* data, std::size_t size)>;

// What a save did: replaced the file, or found it already holding the content and left it alone
// (its times and its backup included).
enum class TSaveResult { Written, Unchanged };

// What a save or a read of a file met, by kind, for a caller that words the reason itself; the
// exceptions' own messages are the English ones of the command line.
enum class TFileFailureCode {
    System,             // the system refused: `error`
    NotRegular,         // the file is `kind`, not a regular file
    UntrustedLink,      // a symbolic link on the way that others may change
    OwnerNotKept,       // the new file can't be given `owner` and `group`: `error`
    LockFileIsLink,     // the lock file `lockFile` is a symbolic link
    LockFileNotRegular, // the lock file `lockFile` is `kind`
    LockFileFailed,     // the lock file `lockFile`: `error`
    Locked,             // another writer held the lock `lockFile` for `seconds`
    Changed,            // changed since it was read
    CreatedMeanwhile,   // created by someone else since it was read (not there then)
    Deleted,            // deleted since it was read
    ReadOnly,           // no one may write it
};

struct TFileFailure {
    TFileFailureCode code = TFileFailureCode::System;
    bool reading = false; // a read, not a save
    std::string file;     // the file the failure is about (a backup's name for a backup)
    platform::TError error = 0;
    platform::TFileKind kind = platform::TFileKind::Other;
    std::string owner; // "name (number)"
    std::string group;
    std::string lockFile;
    long long seconds = 0;
};

// A save or a read of a file that failed, with what it met.
class EFileFailure : public EInOutError {
public:
    EFileFailure(const std::string& message, TFileFailure failure)
        : EInOutError(message), FFailure(std::move(failure)) {}
    const TFileFailure& Failure() const { return FFailure; }

private:
    TFileFailure FFailure;
};

// A save refused because the file is no longer the one that was read: changed, replaced, deleted
// or created by someone else since. Nothing was written.
class EFileChanged : public EFileFailure {
public:
    using EFileFailure::EFileFailure;
    const char* kind() const noexcept override { return "EFileChanged"; }
};

// A save refused because no one may write the file (no write bit for anyone). Nothing was written.
class EReadOnlyFile : public EFileFailure {
public:
    using EFileFailure::EFileFailure;
    const char* kind() const noexcept override { return "EReadOnlyFile"; }
};

// Another writer held the file's lock for the whole wait.
class EFileLocked : public EFileFailure {
public:
    using EFileFailure::EFileFailure;
    const char* kind() const noexcept override { return "EFileLocked"; }
};

// The identity of the file at the path now, found as a save finds it (links only as far as a save
// follows them). Take it before the load, under the lock: a change after it then shows at the save.
TFileIdentity TakeFileIdentity(const std::filesystem::path& path);

inline constexpr int kDefaultBackups = 5;

struct TSaveOptions {
    // Replace the file even when it is read-only or changed since `expected`.
    bool force = false;
    // Generations kept: NAME.bak (the file before this save), NAME.bak.1 ... NAME.bak.(N-1)
    // earlier ones; 0 writes none and leaves those there alone.
    int backups = kDefaultBackups;
    // The file as it was read; without it the save replaces whatever is there.
    std::optional<TFileIdentity> expected;
    TFileWriteFunction write;
};

// Replaces (or creates) the file with the content without ever leaving a damaged file: the
// bytes go to a temporary file in the same folder, created readable by its owner alone, which gets
// the old file's owner, group and permission bits before any byte is written; it is flushed to
// disk and renamed over the target. New files are 0600. Only a regular file is replaced: anything
// else (a folder, a named pipe, a device, a socket) is refused before anything is written. A
// symbolic link is followed only when no one but root and this user can change it and every folder
// on its way; otherwise the save is refused, naming the owner. The work happens in the target's
// folder, opened once: a link planted beside the target is replaced, never followed. A target
// that already holds exactly the content is not touched. On failure the target is untouched, the
// temporary file is removed, and EInOutError names the path. After a success, temporary files
// that saves killed part-way left beside the target (their backups' too) are removed once their
// process is gone.
TSaveResult ReplaceFileSafely(const std::filesystem::path& target, std::string_view content,
                              const TFileWriteFunction& write = {});

// As ReplaceFileSafely, and with every save that writes, the file it replaces becomes "NAME.bak"
// (written the same way, with the file's owner, group and permission bits) and the older backups
// move one generation down (see TSaveOptions::backups). Both temporary files are complete before
// anything is renamed, so a failed save leaves the file and its backups as they were. Refused
// without options.force: a read-only file (EReadOnlyFile), a file that is not options.expected
// (EFileChanged). A save that changes nothing writes no backup either.
TSaveResult SaveFileWithBackup(const std::filesystem::path& target, std::string_view content,
                               const TSaveOptions& options);
TSaveResult SaveFileWithBackup(const std::filesystem::path& target, std::string_view content,
                               const TFileWriteFunction& write = {});

// An exclusive advisory lock on a file, shared by every program of this project that writes it:
// a lock file ".NAME.lock" beside the file (created 0600, given the file's owner and group when
// root creates it, never opened through a link). The system releases the lock when the process
// ends, however it ends, so it never goes stale; the lock file stays, since removing it would let
// two writers lock two different files of the same name.
class TFileLock {
public:
    // Waits up to `wait` for another writer to let go, calling onWaiting once when it has to wait;
    // EFileLocked when the wait ends first.
    TFileLock(const std::filesystem::path& target, std::chrono::milliseconds wait,
              const std::function<void()>& onWaiting = {});
    TFileLock(TFileLock&&) noexcept = default;
    TFileLock& operator=(TFileLock&&) noexcept = default;

private:
    platform::TFile FFile;
};

// The whole content of a regular file (a symbolic link is followed). Throws EInOutError naming
// the path for anything that is not a regular file or cannot be read.
std::string ReadRegularFile(const std::filesystem::path& file);

// For a handler of SIGINT, SIGTERM or SIGHUP: removes the temporary files of the saves this
// process has in progress and returns how many it removed. Async-signal-safe. The saves hold
// these three signals back while they create or rename a temporary file, so a handler never
// sees one half made or already renamed.
int RemoveTemporariesOfSavesInProgress() noexcept;

// For the same handler: whether a save of this process has renamed its new file into place, so
// that an interrupt after it can say the change was saved. Async-signal-safe.
bool ASaveHasCompleted() noexcept;

} // namespace velto
