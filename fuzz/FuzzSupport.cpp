/*
 * Gives the fuzz targets keys loaded once per process and a reusable in-memory file that
 * path-based loaders open through /proc; failing to create or write that file aborts.
 */
#include "FuzzSupport.h"

#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace velto::fuzz {

void InstallTestKeysOnce() {
    static const bool installed = [] {
        InstallKeys(LoadKeyFile(VELTO_TEST_KEY_FILE));
        return true;
    }();
    (void)installed;
}

MemoryFile::MemoryFile() : FFd(memfd_create("velto-fuzz", MFD_CLOEXEC)) {
    if (FFd < 0) {
        std::abort();
    }
    FPath = "/proc/self/fd/" + std::to_string(FFd);
}

MemoryFile::~MemoryFile() {
    ::close(FFd);
}

const std::string& MemoryFile::write(const std::uint8_t* data, std::size_t size) {
    // Truncating first drops the tail of a longer earlier input.
    if (::ftruncate(FFd, 0) != 0 || ::pwrite(FFd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    return FPath;
}

} // namespace velto::fuzz
