// The built editor as a process: what its start does to itself before any window.
#include "support/ProcessFacts.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto {
namespace {

// The editor holds the same secrets as velto-config once a file is open: no core file, and as
// another user its /proc files are root's.
TEST(EditorProcess, NoCoreFileAndNotDumpable) {
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? test::kThrowawayUid : ::getuid();
    test::TempFolder runtime;
    ASSERT_EQ(::chown(runtime.path().c_str(), user, user), 0);
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    const pid_t editor = test::StartProgramAs(user, {VELTO_EDITOR_EXE}, -1,
                                              {{"QT_QPA_PLATFORM", "offscreen"},
                                               {"XDG_RUNTIME_DIR", runtime.path().string()},
                                               {"HOME", runtime.path().string()},
                                               {"VELTO_KEYS_FILE", ""}});
    ASSERT_GT(editor, 0);
    // Until then the limits are the test's own.
    ASSERT_TRUE(test::WaitUntil([&] { return test::ProgramOf(editor) == VELTO_EDITOR_EXE; }));
    EXPECT_TRUE(test::WaitUntil([&] { return test::CoreLimitOf(editor) == 0ULL; }));
    if (root) {
        EXPECT_EQ(test::RealUidOf(editor), user);
        EXPECT_TRUE(test::WaitUntil([&] { return test::ProcFilesOwnerOf(editor) == 0u; }));
    }
    ::kill(editor, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(editor, &status, 0), editor);
    // Killed by us, not ended before: it was the editor that was looked at.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    if (!root) {
        GTEST_SKIP() << "not root: whether the editor can be dumped is seen only as another user";
    }
}

} // namespace
} // namespace velto
