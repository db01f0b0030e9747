// Where this platform keeps the system-wide key file and who may read it: the two places a port to
// another platform changes.
#include "protection/KeyStore.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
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
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    std::string warning;
    const bool readable = (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
    // Whoever can change the keys can make every value written with them theirs to read.
    const bool writable = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (readable || writable) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        warning = "Key file " + file.string() + " is " +
                  (readable && writable ? "readable and writable"
                   : readable           ? "readable"
                                        : "writable") +
                  " by group or others (permissions " + mode + "); restrict it to its owner: chmod 600 " +
                  file.string();
    }
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
        std::string owner = "uid " + std::to_string(status.st_uid);
        passwd entry{};
        passwd* found = nullptr;
        char names[4096];
        if (::getpwuid_r(status.st_uid, &entry, names, sizeof names, &found) == 0 && found != nullptr) {
            owner = std::string(found->pw_name) + " (" + owner + ")";
        }
        warning += (warning.empty() ? "" : "\n") + std::string("Key file ") + file.string() + " belongs to " +
                   owner +
                   ", who is neither root nor you and can change the keys; give it to root: chown root " +
                   file.string();
    }
    if (warning.empty()) {
        return std::nullopt;
    }
    return warning;
#endif
}

} // namespace velto
