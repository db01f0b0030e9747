#include "config/ProcessHardening.h"

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#elif !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace velto {

void DisableCoreDumps() {
#if !defined(_WIN32)
    // Both limits: a later setrlimit by the process could only lower the hard one again.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#endif
#if defined(__linux__)
    // Also covers a core_pattern pipe to a crash collector, which ignores RLIMIT_CORE, and makes
    // /proc/PID/mem, environ and the like root's.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

} // namespace velto
