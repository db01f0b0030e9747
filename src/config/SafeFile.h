#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace velto {

// Writes bytes to an open descriptor like ::write: the count written, or -1 with errno set.
// Tests pass one that fails part-way to stand for a full disk.
using TFileWriteFunction = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// What a save did: replaced the file, or found it already holding the content and left it alone
// (its times and its backup included).
enum class TSaveResult { Written, Unchanged };

// Replaces (or creates) the file with the content without ever leaving a damaged file: the
// bytes go to a temporary file in the same folder, are flushed to disk and renamed over the
// target, which keeps its permission bits, its owner and its group. Only a regular file is
// replaced: a symbolic link is followed to the file it names, anything else (a folder, a named
// pipe, a device, a socket) is refused before anything is written. A target that already holds
// exactly the content is not touched. On failure the target is untouched, the temporary file is
// removed, and EInOutError names the path. After a success, temporary files that saves killed
// part-way left beside the target are removed once their process is gone.
TSaveResult ReplaceFileSafely(const std::filesystem::path& target, std::string_view content,
                              const TFileWriteFunction& write = {});

// As ReplaceFileSafely; the first time this process replaces an existing file at a path, that
// file is kept first as "NAME.bak" beside it, with the file's owner, group and permission bits,
// so the backup holds the file as it was before this run wrote to it. A save that changes
// nothing writes no backup either.
TSaveResult SaveFileWithBackup(const std::filesystem::path& target, std::string_view content,
                               const TFileWriteFunction& write = {});

// Appends everything left to read from an open descriptor to `bytes`, reserving `sizeHint` bytes
// first; returns 0, or the errno of the read that failed. The one read loop behind every
// whole-file read of this layer.
int ReadAllFrom(int fd, std::string& bytes, std::size_t sizeHint = 0);

// The whole content of a regular file (a symbolic link is followed). Throws EInOutError naming
// the path for anything that is not a regular file or cannot be read.
std::string ReadRegularFile(const std::filesystem::path& file);

// For a handler of SIGINT, SIGTERM or SIGHUP: removes the temporary files of the saves this
// process has in progress and returns how many it removed. Async-signal-safe. The saves hold
// these three signals back while they create or rename a temporary file, so a handler never
// sees one half made or already renamed.
int RemoveTemporariesOfSavesInProgress() noexcept;

} // namespace velto
