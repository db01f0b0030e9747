#include "platform/Console.h"

#include "platform/windows/ConsoleState.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

namespace velto::platform {

namespace windows {

std::atomic<bool> gEchoOff{false};
std::atomic<unsigned long> gModeBefore{0};

void GiveEchoBack() noexcept {
    if (gEchoOff.exchange(false)) {
        ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), gModeBefore.load());
    }
}

} // namespace windows

bool StdinIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

TEchoOff::TEchoOff() {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) {
        return;
    }
    windows::gModeBefore.store(mode);
    windows::gEchoOff.store(true);
    if (!::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
        windows::gEchoOff.store(false);
        return;
    }
    FActive = true;
}

TEchoOff::~TEchoOff() {
    if (FActive) {
        windows::GiveEchoBack();
    }
}

void WriteToStderrNow(const char* text) noexcept {
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    const int size = static_cast<int>(std::strlen(text));
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode)) {
        // A console shows UTF-16; no allocation, so a short fixed buffer.
        wchar_t wide[1024];
        const int length =
            ::MultiByteToWideChar(CP_UTF8, 0, text, size, wide, static_cast<int>(std::size(wide)));
        DWORD written = 0;
        ::WriteConsoleW(error, wide, static_cast<DWORD>(length), &written, nullptr);
        return;
    }
    DWORD written = 0;
    ::WriteFile(error, text, static_cast<DWORD>(size), &written, nullptr);
}

void AttachToParentConsole() {
    // Output the caller redirected to a file or pipe stays there.
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE && ::GetFileType(output) != FILE_TYPE_UNKNOWN) {
        // The same bytes as velto-config and the Linux build write: lines end in \n, not \r\n.
        ::_setmode(::_fileno(stdout), _O_BINARY);
        ::_setmode(::_fileno(stderr), _O_BINARY);
        return;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    // The C runtime set up stdout and stderr before there was a console to write to.
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

} // namespace velto::platform
