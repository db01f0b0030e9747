/*
 * Gives the running program's folder, or the current folder when /proc/self/exe cannot be read,
 * and the fixed system key folder.
 */
#include "platform/Places.h"

#include <system_error>

namespace velto::platform {

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path();
    }
    return program.parent_path();
}

std::filesystem::path SystemKeyFolder() {
    return "/etc/velto";
}

} // namespace velto::platform
