// Where this platform keeps the system-wide key file and who may read it: the two places a port to
// another platform changes.
#include "KeyStore.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velto {

std::filesystem::path SystemKeyFile() {
#ifdef _WIN32
    // Untested: the machine-wide data folder, protected by its ACL rather than mode bits.
    const char* programData = std::getenv("ProgramData");
    return std::filesystem::path(programData != nullptr ? programData : "C:\\ProgramData") / "Velto" /
           "velto-keys.conf";
#else
    return "/etc/velto/velto-keys.conf";
#endif
}

std::optional<std::string> KeyFileAccessWarning(const std::filesystem::path& file) {
#ifdef _WIN32
    // Mode bits mean nothing there; checking the ACL is left to the administrator.
    (void)file;
    return std::nullopt;
#else
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || (status.st_mode & (S_IRGRP | S_IROTH)) == 0) {
        return std::nullopt;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return "Key file " + file.string() + " is readable by group or others (permissions " + mode +
           "); restrict it to its owner: chmod 600 " + file.string();
#endif
}

} // namespace velto
