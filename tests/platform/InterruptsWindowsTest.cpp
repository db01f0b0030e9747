#include "platform/Files.h"
#include "platform/Places.h"

#include "support/RunProcess.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace velto::platform {
namespace {

struct ConsoleEventCase {
    const char* label;
    DWORD event;
    int exitCode;
    const char* err;
};

// Each event ends the program as its POSIX signal does elsewhere, with the same exit code, after
// the handler ran once; an event that isn't ours is left to the next handler.
const ConsoleEventCase kEvents[] = {
    {"Ctrl-C", CTRL_C_EVENT, 130, "handled SIGINT"},
    {"Ctrl-Break", CTRL_BREAK_EVENT, 131, "handled SIGQUIT"},
    {"console closed", CTRL_CLOSE_EVENT, 129, "handled SIGHUP"},
    {"log-off", CTRL_LOGOFF_EVENT, 143, "handled SIGTERM"},
    {"shutdown", CTRL_SHUTDOWN_EVENT, 143, "handled SIGTERM"},
    {"not ours", 99, 7, ""},
};

class ConsoleEventTest : public testing::TestWithParam<ConsoleEventCase> {};

TEST_P(ConsoleEventTest, HandlerRunsThenTheProgramEndsWithItsCode) {
    const ConsoleEventCase& c = GetParam();
    const std::string child = Utf8FromPath(ProgramFolder() / "console_event_child.exe");
    const test::ProcessResult result = test::RunProcess(child, {std::to_string(c.event)});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(All, ConsoleEventTest, testing::ValuesIn(kEvents), test::NameFromLabel());

} // namespace
} // namespace velto::platform
