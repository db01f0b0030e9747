// Where this system keeps the system-wide key file and who may read it.
#include "protection/KeyStore.h"

#include "platform/FileAccess.h"
#include "platform/Places.h"

namespace velto {

std::filesystem::path SystemKeyFile() {
    return platform::SystemKeyFolder() / "velto-keys.conf";
}

std::optional<std::string> KeyFileAccessWarning(const std::filesystem::path& file) {
    const std::optional<platform::TExposure> exposure = platform::ExposureOf(file);
    if (!exposure) {
        return std::nullopt;
    }
    std::string warning;
    const bool readable = exposure->othersMayRead;
    // Whoever can change the keys can make every value written with them theirs to read.
    const bool writable = exposure->othersMayWrite;
    if (readable || writable) {
        warning = "Key file " + file.string() + " is " +
                  (readable && writable ? "readable and writable"
                   : readable           ? "readable"
                                        : "writable") +
                  " by group or others (permissions " + exposure->permissions +
                  "); restrict it to its owner: " + exposure->restrictCommand;
    }
    if (exposure->foreignOwner) {
        warning += (warning.empty() ? "" : "\n") + std::string("Key file ") + file.string() + " belongs to " +
                   exposure->owner +
                   ", who is neither root nor you and can change the keys; give it to root: " +
                   exposure->giveCommand;
    }
    if (warning.empty()) {
        return std::nullopt;
    }
    return warning;
}

} // namespace velto
