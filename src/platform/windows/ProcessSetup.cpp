#include "platform/ProcessSetup.h"

#include <windows.h>

#include <cstdlib>

namespace velto::platform {

// No crash dialog that would keep a process with clear passwords in memory waiting for a click,
// and no error report that would copy its memory. Other users' processes can't open ours.
void DisableCoreDumps() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

void TuneHeapForLargeFiles() {}

void SetEnvironmentDefault(const char* name, const char* value) {
    if (std::getenv(name) == nullptr) {
        ::_putenv_s(name, value);
    }
}

} // namespace velto::platform
