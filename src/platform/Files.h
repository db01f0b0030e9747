#pragma once

// Reading a whole file at once, the one way every layer above reads a file it does not save: a
// configuration, a certificate, a key file, a value given in a file. Errors are the system's
// error numbers of SavePrimitives.h (TError, ErrorText), so that each caller words its message.

#include "platform/SavePrimitives.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace velto::platform {

// What may stand at the path. A link is followed in every case.
enum class TReadableKinds {
    // Whatever opens: a regular file, a pipe, a device. A pipe is read without waiting for a
    // writer (an empty pipe reads as empty), so that a pipe put in place of a file cannot hang
    // the program.
    AnyNoWait,
    // A regular file only; anything else is refused before a byte is read.
    RegularOnly,
    // A regular file, a pipe or a character device (/dev/stdin), read as its writer writes: for a
    // value that another program pipes in.
    FileOrPipe,
};

struct TReadOptions {
    TReadableKinds kinds = TReadableKinds::AnyNoWait;
    // More than this many bytes is refused (TReadStatus::TooLarge); a regular file that is larger
    // is refused by its size, before it is read.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    // The bytes are a secret: they go into one buffer of limit + 1 bytes made before the first
    // read (growing it would leave copies in freed memory), which is wiped before a failure
    // returns. Needs a limit.
    bool secret = false;
};

enum class TReadStatus {
    Read,      // `bytes` holds the whole file
    Failed,    // the system refused to open or read it: see `error`
    Folder,    // a folder stands at the path
    WrongKind, // neither of the kinds the options accept
    TooLarge,  // more than the limit
};

struct TWholeFile {
    TReadStatus status = TReadStatus::Failed;
    TError error = 0;  // with Failed: the system's error number
    std::string bytes; // with Read only; empty otherwise
};

// The path of UTF-8 text. A narrow string made into a path directly is read in the ANSI code page
// on Windows, which breaks a Cyrillic folder name; this is the same on every system.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Reads the file at `path` whole, as the options say. Never throws for a file that can't be read.
// The Windows implementation opens with CreateFileW (FILE_SHARE_READ | FILE_SHARE_WRITE |
// FILE_SHARE_DELETE) from the path's wide form, so a Cyrillic folder name works; a named pipe
// cannot stand at a file's path there, and a console (CONIN$) counts as a character device.
TWholeFile ReadWholeFile(const std::filesystem::path& path, const TReadOptions& options = {});

} // namespace velto::platform
