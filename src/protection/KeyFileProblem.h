#pragma once

// What is wrong with a key file, by kind, with the values that go with it, for a caller that words
// the reason itself; KeyFileProblemMessage gives the command line's English one. Never a value of
// the file: those are key material.

#include "platform/FileAccess.h"

#include <cstddef>
#include <string>

namespace velto {

enum class TKeyFileProblemCode {
    NoneFound,            // nothing names a key file and none is where one is looked for
    NotFound,             // `file`, named by `namedBy`, does not exist
    Folder,               // `file` is a folder
    NotRegular,           // `file` is a pipe, a device or the like
    TooLarge,             // `file` is larger than `limitKiB`: not a key file
    CantOpen,             // `file` can't be opened
    CantRead,             // `file` can't be read
    NotNameValue,         // `line` is not of the form name = value
    UnknownKey,           // `key` on `line` is no key of the file
    KeyMissing,           // `key` is not given
    GivenTwice,           // `key` is given twice
    NotInteger,           // `key` is not a signed 32-bit decimal integer
    NotSalt,              // `key` is not 12 printable ASCII characters
    NotPassPhrase,        // `key` is not 55 characters in Windows-1251
    UnknownCodePage,      // `key` names no code page known here
    CodePageChangesAscii, // `key` names a code page that changes ASCII characters
    ValuesNotRead,        // a configuration loaded without keys can't be saved
};

struct TKeyFileProblem {
    TKeyFileProblem() = default;
    explicit TKeyFileProblem(TKeyFileProblemCode problemCode) : code(problemCode) {}

    TKeyFileProblemCode code = TKeyFileProblemCode::NoneFound;
    std::string file;       // UTF-8; for NoneFound the system-wide key file
    std::string namedBy;    // the option or variable that named `file`, if one did
    std::string keysOption; // NoneFound: the program's option that names a key file, if it has one
    std::string key;
    std::size_t line = 0;
    std::size_t limitKiB = 0;
};

std::string KeyFileProblemMessage(const TKeyFileProblem& problem);

// A key file that others may read or change, or that belongs to someone else: it still works.
struct TKeyFileWarning {
    std::string file; // UTF-8
    platform::TExposure exposure;
    bool operator==(const TKeyFileWarning&) const = default;
};

// A line for each thing found, as the command line prints it.
std::string KeyFileWarningMessage(const TKeyFileWarning& warning);

} // namespace velto
