#pragma once

// What /proc tells about another process, for tests of what a program does to itself.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velto::test {

// A user id no account has, for a program run as someone who is neither root nor the test.
inline constexpr uid_t kThrowawayUid = 47'111;

// The program the process runs, as its command line names it (the first argument); empty when
// the process is gone.
std::string ProgramOf(pid_t pid);

// The soft "Max core file size" of /proc/PID/limits in bytes (UINT64_MAX for unlimited); nothing
// when the process is gone.
std::optional<unsigned long long> CoreLimitOf(pid_t pid);

// The owner of /proc/PID/environ: the process's own user while it may be dumped, root otherwise.
std::optional<uid_t> ProcFilesOwnerOf(pid_t pid);

// The real user id of the process ("Uid:" in /proc/PID/status).
std::optional<uid_t> RealUidOf(pid_t pid);

// The one-letter state of /proc/PID/stat ('T' stopped, 'S' sleeping...).
char StateOf(pid_t pid);

// Asks until the answer is yes or the time is up; the last answer.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Starts the program with the arguments as the user (the test's own, or any other when the test
// is root), with core files allowed (AllowCoreFiles), `input` as stdin when it is not -1 and the
// environment entries set on top of ours. Returns its id; it ends with 126 when it could not
// become the user, 127 when it could not start.
pid_t StartProgramAs(uid_t user, const std::vector<std::string>& args, int input = -1,
                     const std::map<std::string, std::string>& env = {});

// Raises this process's soft core file limit to its hard one; false when that is 0. Called in a
// forked child before exec: a test runner often starts with 0, which would hide a program that
// never lowers it.
bool AllowCoreFiles();

} // namespace velto::test
