/*
 * Finds the folder the running program lies in and the machine-wide folder for keys. Both only
 * work out a path; nothing is created.
 */
#include "platform/Places.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace velto::platform {

std::filesystem::path ProgramFolder() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return std::filesystem::current_path();
        }
        // A name that doesn't fit is cut and the returned length equals the buffer size, so only a
        // smaller one is whole. Otherwise the buffer doubles, 260 to 520, and the call is
        // repeated.
        if (length < name.size()) {
            return std::filesystem::path(std::wstring(name.data(), length)).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

std::filesystem::path SystemKeyFolder() {
    const wchar_t* programData = ::_wgetenv(L"ProgramData");
    // An empty variable counts as unset; otherwise the result would be a relative path.
    const std::filesystem::path base = programData != nullptr && *programData != L'\0'
                                           ? std::filesystem::path(programData)
                                           : std::filesystem::path(L"C:\\ProgramData");
    return base / L"Velto";
}

} // namespace velto::platform
