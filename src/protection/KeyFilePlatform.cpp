// Where this system keeps the system-wide key file and who may read it.
#include "protection/KeyStore.h"

#include "platform/FileAccess.h"
#include "platform/Files.h"
#include "platform/Places.h"

namespace velto {

std::filesystem::path SystemKeyFile() {
    return platform::SystemKeyFolder() / "velto-keys.conf";
}

std::optional<TKeyFileWarning> KeyFileAccessWarning(const std::filesystem::path& file) {
    std::optional<platform::TExposure> exposure = platform::ExposureOf(file);
    if (!exposure || !(exposure->othersMayRead || exposure->othersMayWrite || exposure->foreignOwner)) {
        return std::nullopt;
    }
    return TKeyFileWarning{platform::Utf8FromPath(file), std::move(*exposure)};
}

} // namespace velto
