/*
 * Words key file problems and access warnings in English for the command line.
 * KeyFileProblemMessage chooses a sentence by the problem's code and puts in the fields that go
 * with that code; KeyFileWarningMessage builds up to two lines from what was found about access
 * and ownership. Both work from their argument alone and keep no state.
 */
#include "protection/KeyFileProblem.h"

namespace velto {

namespace {

// Expects namedBy to be set. The result is the start of a sentence, such as "Key file /tmp/k
// (named by --keys)", to which the caller adds " is a folder".
std::string namedFile(const TKeyFileProblem& problem) {
    return "Key file " + problem.file + " (named by " + problem.namedBy + ")";
}

} // namespace

std::string KeyFileProblemMessage(const TKeyFileProblem& problem) {
    using C = TKeyFileProblemCode;
    const std::string inFile = "Key file " + problem.file + ": ";
    // This is "0" for a problem without a line; only the two cases that are raised with a line
    // number use it.
    const std::string line = std::to_string(problem.line);
    switch (problem.code) {
    // Here the file is the system-wide place to put one, not a file that failed. With keysOption
    // "--keys" the middle part reads "pass --keys FILE, "; for a program without such an option it
    // drops out.
    case C::NoneFound:
        return "No key file found: set VELTO_KEYS_FILE, " +
               (problem.keysOption.empty() ? std::string() : "pass " + problem.keysOption + " FILE, ") +
               "or put velto-keys.conf next to the program or at " + problem.file;
    case C::NotFound:
        return "Key file not found: " + problem.file + " (named by " + problem.namedBy + ")";
    // RequireNamedKeyFile fills in namedBy, while the parser in KeyFile.cpp leaves it empty, so
    // this code and the next can come in two forms.
    case C::Folder:
        return problem.namedBy.empty() ? inFile + "is a folder, not a regular file"
                                       : namedFile(problem) + " is a folder";
    case C::NotRegular:
        return problem.namedBy.empty() ? inFile + "is not a regular file"
                                       : namedFile(problem) + " is not a regular file";
    case C::TooLarge:
        return inFile + "not a configuration key file (larger than " + std::to_string(problem.limitKiB) +
               " KiB)";
    case C::CantOpen:
        return inFile + "can't be opened";
    case C::CantRead:
        return inFile + "can't be read";
    case C::NotNameValue:
        return inFile + "line " + line + " is not of the form name = value";
    case C::UnknownKey:
        return inFile + "unknown key " + problem.key + " on line " + line;
    case C::KeyMissing:
        return inFile + problem.key + " is missing";
    case C::GivenTwice:
        return inFile + problem.key + " is given twice";
    case C::NotInteger:
        return inFile + problem.key + " must be a signed 32-bit decimal integer";
    case C::NotSalt:
        return inFile + problem.key + " must be exactly 12 printable ASCII characters without blanks";
    case C::NotPassPhrase:
        return inFile + problem.key + " must be text of exactly 55 characters in Windows-1251";
    case C::UnknownCodePage:
        return inFile + problem.key + " names no code page known here";
    case C::CodePageChangesAscii:
        return inFile + problem.key + " names a code page that does not keep ASCII characters as they are";
    case C::ValuesNotRead:
        return "The protected values of this configuration were not read, so it can't be saved";
    }
    // Reached only by a code without a case. The switch has no default, so compilers that check
    // enum switches can point out a new code that was not given a message.
    return inFile + "is not a valid key file";
}

// Returns an empty string when none of the three flags is set.
std::string KeyFileWarningMessage(const TKeyFileWarning& warning) {
    const platform::TExposure& exposure = warning.exposure;
    std::string text;
    const bool readable = exposure.othersMayRead;
    // Whoever can change the keys can make every value written with them theirs to read.
    const bool writable = exposure.othersMayWrite;
    if (readable || writable) {
        // The condition above ensures that at least one flag holds, so the last branch can only
        // mean writable without readable.
        text = "Key file " + warning.file + " is " +
               (readable && writable ? "readable and writable"
                : readable           ? "readable"
                                     : "writable") +
               " by group or others (permissions " + exposure.permissions +
               "); restrict it to its owner: " + exposure.restrictCommand;
    }
    if (exposure.foreignOwner) {
        // The line break is added only after a first line. The std::string is needed because the
        // conditional yields a plain pointer, and two pointers to characters can't be added.
        text += (text.empty() ? "" : "\n") + std::string("Key file ") + warning.file + " belongs to " +
                exposure.owner + ", who is neither root nor you and can change the keys; give it to root: " +
                exposure.giveCommand;
    }
    return text;
}

} // namespace velto
