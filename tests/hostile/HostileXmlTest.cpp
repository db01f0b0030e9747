/*
 * Runs each hostile input through the loader and accepts just two outcomes, loaded or refused,
 * within time and memory bounds and with the marker file untouched. Each test writes the marker,
 * builds the input, starts an inotify watch, loads in a child process and then judges exit, memory
 * and watch. The parent holds the watch, which also sees opens made by the child.
 */
#include "hostile/HostileInputs.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/inotify.h>
#include <unistd.h>

namespace velto::test {
namespace {

// Generous: only a hang or a blow-up gets near them.
constexpr unsigned long long kAddressSpace = 1ull << 30;
// 1 GiB, the same as kAddressSpace; under AddressSanitizer, where that limit isn't set, this is
// the memory bound that remains.
constexpr long kPeakRssKiB = 1l << 20;
constexpr unsigned kTimeoutSeconds = 30;

constexpr const char* kMarkerText = "MARKER-9f3c1e-must-never-be-read";

// Watches a file for any open or read.
class OpenWatch {
public:
    explicit OpenWatch(const std::filesystem::path& file) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (FFd < 0 || inotify_add_watch(FFd, file.c_str(), IN_OPEN | IN_ACCESS) < 0) {
            throw std::runtime_error("inotify failed: " + std::string(std::strerror(errno)));
        }
    }
    ~OpenWatch() { close(FFd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Reading consumes queued events, so a call can change what the next one reports. With none
    // queued, the non-blocking descriptor makes read fail at once instead of hanging the test.
    bool touched() const {
        alignas(inotify_event) char buffer[4096];
        return read(FFd, buffer, sizeof buffer) > 0;
    }

private:
    int FFd;
};

class HostileXmlTest : public ::testing::TestWithParam<HostileInput> {
protected:
    static void SetUpTestSuite() { InstallTestKeys(); }
};

TEST_P(HostileXmlTest, FailsOrLoadsWithinBoundsAndNeverReadsTheExternalFile) {
    const TempFolder folder;
    const std::filesystem::path marker = folder.write("marker.txt", kMarkerText);
    const std::filesystem::path file = GetParam().make(folder.path(), marker);
    // Must start after the marker is written, or that write's own open would be reported.
    const OpenWatch watch(marker);

    const ChildResult result = LoadInChild(file, kMarkerText, kAddressSpace, kTimeoutSeconds);

    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << " (" << strsignal(result.signal)
                               << (result.signal == SIGALRM ? ": took longer than the time bound" : "")
                               << ")";
    EXPECT_TRUE(result.exitCode == kLoaded || result.exitCode == kRefused)
        << "exit code " << result.exitCode
        << (result.exitCode == kOtherException   ? ": an exception other than a load error (out of memory?)"
            : result.exitCode == kMarkerInValues ? ": the external file's text is in a loaded value"
                                                 : "");
    EXPECT_LT(result.peakRssKiB, kPeakRssKiB);
    EXPECT_FALSE(watch.touched()) << "the external file was opened or read";
    // The watch itself sees a read, so the check above can fail.
    std::ifstream(marker).get();
    EXPECT_TRUE(watch.touched());
}

// A new entry in HostileInputs() becomes a test of its own here.
INSTANTIATE_TEST_SUITE_P(, HostileXmlTest, ::testing::ValuesIn(HostileInputs()), NameFromLabel());

} // namespace
} // namespace velto::test
