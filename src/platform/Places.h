#pragma once

// Where this system keeps the program and the machine-wide key file.

#include <filesystem>

namespace velto::platform {

// The folder of the running program's own executable, links resolved (Linux: /proc/self/exe;
// Windows: GetModuleFileNameW(nullptr, ...)); the current folder when the system can't tell.
std::filesystem::path ProgramFolder();

// The machine-wide folder of the key file: /etc/velto; on Windows %ProgramData%\Velto (from the
// environment, C:\ProgramData when it is unset).
std::filesystem::path SystemKeyFolder();

} // namespace velto::platform
