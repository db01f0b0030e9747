#include "platform/ProcessSetup.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto::platform {
namespace {

// In a child of its own, as the call is for good: what it leaves behind, one bit per fault.
TEST(DisableCoreDumps, NoCoreFileAndNotDumpable) {
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit allowed{};
        ::getrlimit(RLIMIT_CORE, &allowed);
        allowed.rlim_cur = allowed.rlim_max;
        ::setrlimit(RLIMIT_CORE, &allowed);
        const bool wasDumpable = ::prctl(PR_GET_DUMPABLE) == 1;
        DisableCoreDumps();
        rlimit after{};
        ::getrlimit(RLIMIT_CORE, &after);
        int faults = 0;
        faults |= wasDumpable ? 0 : 1;
        faults |= after.rlim_cur == 0 ? 0 : 2;
        // Nor can the program raise it again later by mistake.
        faults |= after.rlim_max == 0 ? 0 : 4;
        faults |= ::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 8;
        ::_exit(faults);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: dumpable before, 2: soft limit, 4: hard limit, 8: still dumpable";
}

} // namespace
} // namespace velto::platform
