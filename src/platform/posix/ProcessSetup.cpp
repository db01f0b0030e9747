#include "platform/ProcessSetup.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velto::platform {

void DisableCoreDumps() {
    // Both limits: a later setrlimit by the process could only lower the hard one again.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)
    // Also covers a core_pattern pipe to a crash collector, which ignores RLIMIT_CORE, and makes
    // /proc/PID/mem, environ and the like root's.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

// A large file's text, nodes and entries are touched page by page, and each first touch of a
// 4 KiB page is a fault. The heap is grown once by 256 MiB of address space (memory is taken
// only where touched) and that range asks for huge pages where the system gives them on
// request, so a large load takes a few hundred faults instead of thousands. Blocks up to
// 32 MiB come from the heap too, so that a file's text is inside the range.
void TuneHeapForLargeFiles() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = 2 << 20;
    if (::mallopt(M_TOP_PAD, 256 << 20) == 0 || ::mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0 ||
        ::mallopt(M_TRIM_THRESHOLD, 128 << 20) == 0) {
        return;
    }
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const std::uintptr_t start = (before + kHugePage - 1) & ~(kHugePage - 1);
    // The heap below the first huge-page boundary stays out of use (address space only, never
    // touched), so that what comes next, such as the file's text, lies in the advised range.
    static void* volatile belowBoundary = std::malloc(start - before + 1);
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (belowBoundary != nullptr && after > start) {
        ::madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
    }
#endif
}

void SetEnvironmentDefault(const char* name, const char* value) {
    ::setenv(name, value, /*overwrite=*/0);
}

} // namespace velto::platform
