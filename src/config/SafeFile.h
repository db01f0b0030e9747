#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace velto {

// Writes bytes to an open descriptor like ::write: the count written, or -1 with errno set.
// Tests pass one that fails part-way to stand for a full disk.
using TFileWriteFunction = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Replaces (or creates) the file with the content without ever leaving a damaged file: the
// bytes go to a temporary file in the same folder, are flushed to disk and renamed over the
// target, which keeps its permission bits. On failure the target is untouched, the temporary
// file is removed, and EInOutError names the path. After a success, temporary files that saves
// killed part-way left beside the target are removed once their process is gone.
void ReplaceFileSafely(const std::filesystem::path& target, std::string_view content,
                       const TFileWriteFunction& write = {});

// As ReplaceFileSafely; the first time this process replaces an existing file at a path, that
// file is kept first as "NAME.bak" beside it, so the backup holds the file as it was before
// this run wrote to it.
void SaveFileWithBackup(const std::filesystem::path& target, std::string_view content,
                        const TFileWriteFunction& write = {});

} // namespace velto
