#pragma once

// The text at a command-line program's edges: its arguments as UTF-8 and its standard streams as
// bytes. On POSIX both are already so. On Windows argv holds the arguments in the ANSI code page
// (a Cyrillic file name on a 1252 system arrives as "??????.xml"), so they come from
// GetCommandLineW instead; the streams are switched to binary (no CR added, no Ctrl+Z ending the
// input), and what goes to a console is shown as UTF-16, while a pipe or a file gets the UTF-8
// bytes as they are.

#include <string>
#include <vector>

namespace velto::platform {

class TCommandLine {
public:
    TCommandLine(int argc, char** argv);
    TCommandLine(const TCommandLine&) = delete;
    TCommandLine& operator=(const TCommandLine&) = delete;

    int Count() const { return static_cast<int>(FArguments.size()); }
    // argv-style, each argument UTF-8, a null pointer after the last.
    char** Arguments() { return FPointers.data(); }

private:
    std::vector<std::string> FArguments;
    std::vector<char*> FPointers;
};

// Call first thing in main, before anything is read or written.
void SetUpStandardStreams();

} // namespace velto::platform
