/*
 * Gives the program UTF-8 at both ends: arguments come from the wide Windows command line, and
 * text for a console goes out as UTF-16. SetUpStandardStreams first turns off newline translation,
 * then swaps the buffer of std::cout and std::cerr where the handle is a console. From then on,
 * stream output collects in a ConsoleBuffer until 4096 bytes or a flush.
 */
#include "platform/CommandLine.h"

#include "platform/windows/WideText.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

namespace velto::platform {

TCommandLine::TCommandLine(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) {
            FArguments.push_back(windows::Narrow(wide[i]));
        }
        ::LocalFree(wide);
    } else {
        FArguments.assign(argv, argv + argc);
    }
    // A separate loop, once FArguments has stopped growing: a push_back that reallocates can move
    // the strings and leave earlier pointers dangling. The closing null mirrors argv.
    for (std::string& argument : FArguments) {
        FPointers.push_back(argument.data());
    }
    FPointers.push_back(nullptr);
}

namespace {

// Collects UTF-8 and writes it to a console as UTF-16. A character split between two writes is
// held back until its last byte arrives.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : FConsole(console) {}

protected:
    // No put area is set, so single characters arrive here one at a time. not_eof keeps a call
    // with eof from reading as a failure.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            FPending.push_back(static_cast<char>(c));
            if (FPending.size() >= 4096) {
                flushComplete();
            }
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override {
        FPending.append(text, static_cast<std::size_t>(size));
        if (FPending.size() >= 4096) {
            flushComplete();
        }
        return size;
    }

    int sync() override {
        flushComplete();
        return 0;
    }

private:
    void flushComplete() {
        // The end of the last whole character.
        std::size_t end = FPending.size();
        // Steps back over continuation bytes to the last lead byte. With E2 82 pending, start
        // stops after E2, which needs 3 bytes but has 2, so end moves before E2 and both bytes
        // wait.
        std::size_t start = end;
        while (start > 0 && end - start < 4 &&
               (static_cast<unsigned char>(FPending[start - 1]) & 0xC0) == 0x80) {
            --start;
        }
        if (start > 0) {
            const unsigned char lead = static_cast<unsigned char>(FPending[start - 1]);
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (need > end - (start - 1)) {
                end = start - 1;
            }
        }
        const std::wstring wide = windows::Wide(std::string_view(FPending).substr(0, end));
        DWORD written = 0;
        if (!wide.empty()) {
            ::WriteConsoleW(FConsole, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        }
        FPending.erase(0, end);
    }

    HANDLE FConsole;
    std::string FPending;
};

void toConsoleWhenOne(DWORD which, std::ostream& stream) {
    HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, so redirected output keeps its own buffer and its
    // UTF-8 bytes.
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode)) {
        static ConsoleBuffer* buffers[2] = {};
        ConsoleBuffer*& buffer = buffers[which == STD_OUTPUT_HANDLE ? 0 : 1];
        buffer = new ConsoleBuffer(handle); // lives as long as the stream
        stream.rdbuf(buffer);
    }
}

} // namespace

void SetUpStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    toConsoleWhenOne(STD_OUTPUT_HANDLE, std::cout);
    toConsoleWhenOne(STD_ERROR_HANDLE, std::cerr);
    // Flushes after each output operation, so errors don't wait for the 4096 bytes.
    std::cerr.setf(std::ios::unitbuf);
}

} // namespace velto::platform
