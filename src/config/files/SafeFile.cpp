#include "config/files/SafeFile.h"

#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velto {

namespace fs = std::filesystem;
using platform::TError;
using platform::TFileInfo;
using platform::TFileKind;

namespace {

// Set, with interrupts held, in the step that renames a save's new file into place.
volatile std::sig_atomic_t saveCompleted = 0;

// What failed, for the message: saving a file or reading one.
enum class Action { save, read };

// `failure` says what `reason` says, by kind; its file and direction come from here.
[[noreturn]] void fail(const fs::path& target, const std::string& reason, TFileFailure failure,
                       Action action = Action::save) {
    failure.file = platform::Utf8FromPath(target);
    failure.reading = action == Action::read;
    // Worded before the failure is moved into the exception: arguments are evaluated in any order.
    std::string text = std::string(action == Action::save ? "Cannot save" : "Cannot read") + " the file \"" +
                       failure.file + "\": " + reason;
    throw EFileFailure(std::move(text), std::move(failure));
}

[[noreturn]] void fail(const fs::path& target, TError error, Action action = Action::save) {
    TFileFailure failure;
    failure.error = error;
    fail(target, platform::ErrorText(error), std::move(failure), action);
}

std::string message(const fs::path& target, const std::string& reason) {
    return "Cannot save the file \"" + platform::Utf8FromPath(target) + "\": " + reason;
}

TFileFailure failureOf(const fs::path& target, TFileFailureCode code) {
    TFileFailure failure;
    failure.code = code;
    failure.file = platform::Utf8FromPath(target);
    return failure;
}

std::ptrdiff_t systemWrite(int fd, const void* data, std::size_t size) {
    return platform::WriteSome(fd, data, size);
}

std::string kindOf(TFileKind kind) {
    switch (kind) {
    case TFileKind::Pipe:
        return "a named pipe (FIFO)";
    case TFileKind::Device:
        return "a device";
    case TFileKind::Socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

[[noreturn]] void failNotRegular(const fs::path& requested, TFileKind kind, Action action) {
    if (kind == TFileKind::Folder) {
        fail(requested, platform::kIsAFolder, action);
    }
    TFileFailure failure;
    failure.code = TFileFailureCode::NotRegular;
    failure.kind = kind;
    fail(requested,
         "it is " + kindOf(kind) + (action == Action::save ? ", and only regular files are replaced" : ""),
         std::move(failure), action);
}

// --- Where a path leads -------------------------------------------------------------------------

// Who other than root and this user can change the name (a link: replace it; a folder: change
// what it holds); nothing when no one. A sticky folder lets no one remove or rename a name of
// someone else, so it counts as unchangeable when root or this user owns it.
std::optional<std::string> changeableByOthers(const std::string& path, const TFileInfo& info) {
    const std::uint32_t me = platform::CurrentUser();
    if (info.owner != 0 && info.owner != me) {
        return "\"" + path + "\" belongs to " + platform::UserName(info.owner);
    }
    if (info.kind == TFileKind::Folder && (info.mode & 01000) == 0) {
        if ((info.mode & 002) != 0) {
            return "everyone may write the folder \"" + path + "\"";
        }
        if ((info.mode & 020) != 0) {
            return "the group " + platform::GroupName(info.group) + " may write the folder \"" + path + "\"";
        }
    }
    return std::nullopt;
}

// Folders are spelled from their root with "/" between names: "/" or "C:/" on Windows, whose
// system takes either slash.
std::string joined(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string parentOf(const std::string& folder, const std::string& root) {
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos || slash < root.size() ? root : folder.substr(0, slash);
}

std::string rootOf(const fs::path& absolute) {
    return platform::Utf8FromPath(absolute.root_path().generic_u8string());
}

// The requested name with a suffix (".bak", ".bak2"), spelled as the user gave it.
fs::path besideRequested(const fs::path& requested, const std::string& suffix) {
    return platform::PathFromUtf8(platform::Utf8FromPath(requested) + suffix);
}

// The parts of a path that name something ("a/./b/" -> a, b).
std::vector<std::string> partsOf(const fs::path& path) {
    std::vector<std::string> parts;
    for (const fs::path& part : path.relative_path()) {
        if (!part.empty() && part != ".") {
            parts.push_back(platform::Utf8FromPath(part));
        }
    }
    return parts;
}

// The file a path leads to: the real folder that holds it and its name there.
struct Resolved {
    std::string folder;
    std::string name;
    std::optional<TFileInfo> info; // the name itself; nothing when there is no such file yet
};

// Follows the path one name at a time, links included (also one to a file not there yet). For a
// save a link is followed only when neither it nor any folder on the way can be changed by
// someone other than root and this user: else that someone could point it at any file. With
// `regularOnly`, anything but a regular file at the end is refused.
Resolved resolve(const fs::path& requested, Action action, bool regularOnly = true) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(requested, ec);
    if (ec) {
        fail(requested, ec.value(), action);
    }
    const std::vector<std::string> given = partsOf(absolute);
    std::deque<std::string> rest(given.begin(), given.end());
    const std::string root = rootOf(absolute);
    std::string folder = root;
    bool followedLink = false;
    std::optional<std::string> untrusted;
    std::optional<TFileInfo> info;
    if (platform::StatPath(root, info) == 0 && info) {
        untrusted = changeableByOthers(root, *info);
    }
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        if (part == "..") {
            folder = parentOf(folder, root);
            if (rest.empty()) {
                fail(requested, platform::kIsAFolder, action);
            }
            continue;
        }
        const std::string path = joined(folder, part);
        if (const TError error = platform::StatPath(path, info)) {
            fail(requested, error, action);
        }
        if (!info) {
            if (!rest.empty()) {
                fail(requested, platform::kNoSuchFile, action);
            }
        } else if (info->kind == TFileKind::Link) {
            if (++links > 40) {
                fail(requested, platform::kTooManyLinks, action);
            }
            followedLink = true;
            if (!untrusted) {
                untrusted = changeableByOthers(path, *info);
            }
            std::string target;
            if (const TError error = platform::ReadLink(path, target)) {
                fail(requested, error, action);
            }
            const fs::path link = platform::PathFromUtf8(target);
            if (link.is_absolute()) {
                folder = root;
            }
            const std::vector<std::string> parts = partsOf(link);
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (rest.empty()) {
                fail(requested, platform::kIsAFolder, action);
            }
            continue;
        } else if (!rest.empty()) {
            if (info->kind != TFileKind::Folder) {
                fail(requested, platform::kNotAFolder, action);
            }
            if (!untrusted) {
                untrusted = changeableByOthers(path, *info);
            }
            folder = path;
            continue;
        }
        if (action == Action::save && followedLink && untrusted) {
            TFileFailure failure;
            failure.code = TFileFailureCode::UntrustedLink;
            fail(requested,
                 "a symbolic link is followed only when no one but root and you can change it and "
                 "every folder on its way, and " +
                     *untrusted,
                 std::move(failure));
        }
        if (regularOnly && info && info->kind != TFileKind::Regular) {
            failNotRegular(requested, info->kind, action);
        }
        return {folder, part, info};
    }
    fail(requested, platform::kIsAFolder, action);
}

// The target's folder, opened once: every later step names files in it, so a folder or link
// swapped in on the way meanwhile changes nothing of what this save does.
struct OpenedTarget {
    Resolved where;
    platform::TFolder folder;
};

OpenedTarget openTarget(const fs::path& requested, Action action, bool regularOnly = true) {
    OpenedTarget target{resolve(requested, action, regularOnly), {}};
    if (const TError error = target.folder.Open(target.where.folder)) {
        fail(requested, error, action);
    }
    std::optional<TFileInfo> info;
    if (const TError error = target.folder.Stat(target.where.name, info)) {
        fail(requested, error, action);
    }
    if (regularOnly && info && info->kind != TFileKind::Regular) {
        failNotRegular(requested, info->kind, action);
    }
    target.where.info = info;
    return target;
}

// A file's content and what the system says about the open file.
struct Content {
    std::string bytes;
    TFileInfo info;
};

Content readContent(const platform::TFolder& folder, const std::string& name, const fs::path& requested,
                    Action action) {
    platform::TFile file;
    if (const TError error = folder.OpenForReading(name, file)) {
        fail(requested, error, action);
    }
    Content content;
    if (const TError error = file.Info(content.info)) {
        fail(requested, error, action);
    }
    if (content.info.kind != TFileKind::Regular) {
        failNotRegular(requested, content.info.kind, action);
    }
    if (const TError error = file.ReadAll(content.bytes, content.info.size)) {
        fail(requested, error, action);
    }
    return content;
}

fs::file_time_type fileTime(std::int64_t nanoseconds) {
    return std::chrono::file_clock::from_sys(
        std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(nanoseconds)));
}

// Which file a name led to and its size and time: what tells, without reading it, that the file
// is no longer the one that was read.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileKey&) const = default;
};

FileKey keyOf(const TFileInfo& info) {
    return {info.device, info.inode, info.size, info.modifiedNs};
}

FileKey keyOf(const TFileIdentity& identity) {
    const auto modified = std::chrono::file_clock::to_sys(identity.stamp.modified).time_since_epoch();
    return {identity.device, identity.inode, identity.stamp.size,
            std::chrono::duration_cast<std::chrono::nanoseconds>(modified).count()};
}

[[noreturn]] void failChanged(const fs::path& requested) {
    throw EFileChanged(message(requested, "it changed since it was read; nothing saved"),
                       failureOf(requested, TFileFailureCode::Changed));
}

// Refuses the save unless the name leads to the file that was read, holding what it held.
void checkIdentity(const fs::path& requested, const TFileIdentity& expected,
                   const std::optional<Content>& now) {
    if (!expected.exists) {
        if (now) {
            throw EFileChanged(message(requested, "it changed since it was read (a file was created there); "
                                                  "nothing saved"),
                               failureOf(requested, TFileFailureCode::CreatedMeanwhile));
        }
        return;
    }
    if (!now) {
        throw EFileChanged(message(requested, "it was deleted since it was read; nothing saved"),
                           failureOf(requested, TFileFailureCode::Deleted));
    }
    if (keyOf(now->info) != keyOf(expected) || DigestOf(now->bytes) != expected.stamp.digest) {
        failChanged(requested);
    }
}

// --- Writing ------------------------------------------------------------------------------------

// Writes in pieces, so that a failing writer can stop part-way as a full disk does.
bool writeAll(int fd, std::string_view content, const TFileWriteFunction& write) {
    constexpr std::size_t piece = 64 * 1024;
    std::size_t done = 0;
    while (done < content.size()) {
        const std::size_t n = std::min(piece, content.size() - done);
        const std::ptrdiff_t written =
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

// A complete private temporary file beside the target (`named` in messages). It gets the owner,
// group and permission bits to keep before any content is written, so that a secret never sits
// in a file more open than the one it replaces; a new file is 0600.
void writeTemporary(platform::TTemporary& temporary, const platform::TFolder& folder,
                    const std::string& prefix, std::string_view content, const TFileInfo* keep,
                    const fs::path& named, const TFileWriteFunction& write) {
    if (const TError error = temporary.Create(folder, prefix)) {
        fail(named, error);
    }
    const platform::TFile& file = temporary.File();
    if (keep != nullptr) {
        if (const TError error = file.TakeOwnerAndMode(keep->owner, keep->group, keep->mode)) {
            TFileInfo mine;
            if (file.Info(mine) == 0 && (mine.owner != keep->owner || mine.group != keep->group)) {
                TFileFailure failure;
                failure.code = TFileFailureCode::OwnerNotKept;
                failure.error = error;
                failure.owner = platform::UserName(keep->owner);
                failure.group = platform::GroupName(keep->group);
                fail(named,
                     "its owner " + failure.owner + " and group " + failure.group +
                         " cannot be kept: " + platform::ErrorText(error),
                     failure);
            }
            fail(named, error);
        }
    } else if (const TError error = file.SetMode(0600)) {
        fail(named, error);
    }
    TError error = 0;
    if (!writeAll(file.Handle(), content, write)) {
        error = errno;
    } else {
        error = file.Sync();
    }
    if (const TError closed = temporary.File().Close(); closed != 0 && error == 0) {
        error = closed;
    }
    if (error != 0) {
        fail(named, error);
    }
}

// The PID in a name of our temporary-file pattern for the target, or 0 for any other name.
int temporaryOwner(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix)) {
        return 0;
    }
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    int pid = 0;
    const auto [dash, pidError] = std::from_chars(first, last, pid);
    if (pidError != std::errc() || pid <= 0 || dash == last || *dash != '-' || dash + 1 == last) {
        return 0;
    }
    unsigned long long number = 0;
    const auto [end, numberError] = std::from_chars(dash + 1, last, number);
    return numberError == std::errc() && end == last ? pid : 0;
}

// Temporary files are named "." + NAME + ".tmp" + PID + "-" + NUMBER beside the target, and
// "." + NAME + ".bak.tmp" + ... for its backup.
std::string temporaryPrefix(const std::string& name) {
    return "." + name + ".tmp";
}

std::string backupName(const std::string& name, int generation) {
    return name + ".bak" + (generation == 0 ? "" : "." + std::to_string(generation));
}

// A save killed before its rename leaves its temporary files behind. Once a later save of the
// target has succeeded, such leftovers go: only files of our own patterns, and only when their
// process is gone, or when an hour has passed since they were written (their PID may have been
// taken again). A temporary file of a save still running elsewhere is kept.
void removeStaleTemporaries(const platform::TFolder& folder, const std::string& name) {
    std::vector<std::string> names;
    if (folder.List(names) != 0) {
        return;
    }
    const std::int64_t now = std::time(nullptr);
    for (const std::string& prefix : {temporaryPrefix(name), temporaryPrefix(backupName(name, 0))}) {
        for (const std::string& entry : names) {
            const int owner = temporaryOwner(entry, prefix);
            std::optional<TFileInfo> info;
            if (owner == 0 || folder.Stat(entry, info) != 0 || !info || info->kind != TFileKind::Regular) {
                continue;
            }
            const bool ownerGone = owner != platform::CurrentProcess() && platform::ProcessIsGone(owner);
            if (ownerGone || now - info->modifiedNs / 1000000000 > 3600) {
                folder.Remove(entry);
            }
        }
    }
}

// Checks that each backup generation's name is free, a regular file or a link (replaced, never
// followed), before anything is written.
void checkBackupNames(const OpenedTarget& target, const fs::path& requested, int generations) {
    for (int generation = 0; generation < generations; ++generation) {
        const std::string name = backupName(target.where.name, generation);
        std::optional<TFileInfo> info;
        const fs::path named = besideRequested(requested, name.substr(target.where.name.size()));
        if (const TError error = target.folder.Stat(name, info)) {
            fail(named, error);
        }
        if (info && info->kind != TFileKind::Regular && info->kind != TFileKind::Link) {
            failNotRegular(named, info->kind, Action::save);
        }
    }
}

// Moves each backup one generation down; the oldest kept is replaced.
void rotateBackups(const OpenedTarget& target, const fs::path& requested, int generations) {
    for (int generation = generations - 1; generation >= 1; --generation) {
        const std::string from = backupName(target.where.name, generation - 1);
        const TError error = target.folder.Rename(from, backupName(target.where.name, generation));
        if (error != 0 && error != platform::kNoSuchFile) {
            fail(besideRequested(requested, from.substr(target.where.name.size())), error);
        }
    }
}

TSaveResult save(const fs::path& requested, std::string_view content, const TSaveOptions& options) {
    // Everything is checked and compared before the first byte is written.
    OpenedTarget target = openTarget(requested, Action::save);
    std::optional<Content> old;
    if (target.where.info) {
        old = readContent(target.folder, target.where.name, requested, Action::save);
        if (old->bytes == content) {
            return TSaveResult::Unchanged;
        }
    }
    if (options.expected && !options.force) {
        checkIdentity(requested, *options.expected, old);
    }
    if (old && (old->info.mode & 0222) == 0 && !options.force) {
        throw EReadOnlyFile(message(requested, "it is read-only (no one may write it); nothing saved"),
                            failureOf(requested, TFileFailureCode::ReadOnly));
    }
    const int generations = old ? std::max(options.backups, 0) : 0;
    checkBackupNames(target, requested, generations);

    // Both files are complete before anything is renamed.
    platform::TTemporary backup;
    if (generations > 0) {
        writeTemporary(backup, target.folder, temporaryPrefix(backupName(target.where.name, 0)), old->bytes,
                       &old->info, besideRequested(requested, ".bak"), options.write);
    }
    platform::TTemporary fresh;
    writeTemporary(fresh, target.folder, temporaryPrefix(target.where.name), content,
                   old ? &old->info : nullptr, requested, options.write);

    // A last look, as close to the rename as it gets: still the file that was read?
    std::optional<TFileInfo> now;
    if (const TError error = target.folder.Stat(target.where.name, now)) {
        fail(requested, error);
    }
    const bool same = old ? now && keyOf(*now) == keyOf(old->info) : !now || !options.expected;
    if (!same && !options.force) {
        failChanged(requested);
    }
    if (generations > 0) {
        rotateBackups(target, requested, generations);
        if (const TError error = backup.CommitAs(backupName(target.where.name, 0))) {
            fail(besideRequested(requested, ".bak"), error);
        }
    }
    if (const TError error = fresh.CommitAs(target.where.name, &saveCompleted)) {
        fail(requested, error);
    }
    target.folder.Sync();
    removeStaleTemporaries(target.folder, target.where.name);
    return TSaveResult::Written;
}

} // namespace

TSaveResult ReplaceFileSafely(const fs::path& target, std::string_view content,
                              const TFileWriteFunction& write) {
    TSaveOptions options;
    options.backups = 0;
    options.write = write;
    return save(target, content, options);
}

TSaveResult SaveFileWithBackup(const fs::path& target, std::string_view content,
                               const TSaveOptions& options) {
    return save(target, content, options);
}

TSaveResult SaveFileWithBackup(const fs::path& target, std::string_view content,
                               const TFileWriteFunction& write) {
    TSaveOptions options;
    options.write = write;
    return save(target, content, options);
}

TFileIdentity TakeFileIdentity(const fs::path& path) {
    const OpenedTarget target = openTarget(path, Action::save, false);
    TFileIdentity identity;
    if (!target.where.info || target.where.info->kind != TFileKind::Regular) {
        return identity;
    }
    const Content content = readContent(target.folder, target.where.name, path, Action::read);
    identity.exists = true;
    identity.device = content.info.device;
    identity.inode = content.info.inode;
    identity.stamp.size = content.info.size;
    identity.stamp.modified = fileTime(content.info.modifiedNs);
    identity.stamp.digest = DigestOf(content.bytes);
    return identity;
}

TFileLock::TFileLock(const fs::path& target, std::chrono::milliseconds wait,
                     const std::function<void()>& onWaiting) {
    const OpenedTarget opened = openTarget(target, Action::save, false);
    const std::string name = "." + opened.where.name + ".lock";
    const std::string shown = joined(opened.where.folder, name);
    bool created = false;
    if (const TError error = opened.folder.OpenLockFile(name, FFile, created)) {
        TFileFailure failure;
        failure.lockFile = shown;
        if (error == platform::kTooManyLinks) {
            failure.code = TFileFailureCode::LockFileIsLink;
            fail(target, "its lock file \"" + shown + "\" is a symbolic link, which is never followed",
                 failure);
        }
        failure.code = TFileFailureCode::LockFileFailed;
        failure.error = error;
        fail(target, "its lock file \"" + shown + "\": " + platform::ErrorText(error), failure);
    }
    TFileInfo info;
    if (const TError error = FFile.Info(info)) {
        fail(target, error);
    }
    if (info.kind != TFileKind::Regular) {
        TFileFailure failure;
        failure.code = TFileFailureCode::LockFileNotRegular;
        failure.lockFile = shown;
        failure.kind = info.kind;
        fail(target, "its lock file \"" + shown + "\" is " + kindOf(info.kind), failure);
    }
    // The file's owner can then lock it too.
    if (created && platform::IsSuperUser() && opened.where.info) {
        FFile.SetOwner(opened.where.info->owner, opened.where.info->group);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool told = false;
    for (;;) {
        const TError error = FFile.TryLock();
        if (error == 0) {
            return;
        }
        if (error != platform::kWouldBlock) {
            TFileFailure failure;
            failure.code = TFileFailureCode::LockFileFailed;
            failure.lockFile = shown;
            failure.error = error;
            fail(target, "its lock file \"" + shown + "\": " + platform::ErrorText(error), failure);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
            TFileFailure failure = failureOf(target, TFileFailureCode::Locked);
            failure.lockFile = shown;
            failure.seconds = seconds;
            throw EFileLocked(message(target, "another writer holds its lock (\"" + shown +
                                                  "\") and did not let go within " + std::to_string(seconds) +
                                                  " s; nothing saved"),
                              std::move(failure));
        }
        if (!told && onWaiting) {
            onWaiting();
            told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ReadRegularFile(const fs::path& file) {
    const OpenedTarget target = openTarget(file, Action::read);
    if (!target.where.info) {
        fail(file, platform::kNoSuchFile, Action::read);
    }
    return readContent(target.folder, target.where.name, file, Action::read).bytes;
}

int RemoveTemporariesOfSavesInProgress() noexcept {
    return platform::RemoveTemporariesInProgress();
}

bool ASaveHasCompleted() noexcept {
    return saveCompleted != 0;
}

} // namespace velto
