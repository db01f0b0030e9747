/*
 * Reads single facts about a running process from /proc and starts programs under a chosen user
 * for tests to watch. Each query opens its /proc file afresh and keeps nothing, so answers may
 * change between calls, and WaitUntil can poll them. A process that is gone shows up as a file
 * that can't be read, which gives an empty or "unknown" result, not an exception.
 */
#include "support/ProcessFacts.h"

#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velto::test {

namespace {

std::string procPath(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

} // namespace

std::string ProgramOf(pid_t pid) {
    std::ifstream in(procPath(pid, "cmdline"), std::ios::binary);
    std::string first;
    // The kernel separates the arguments with NUL bytes, so this stops after the first one, blanks
    // included.
    std::getline(in, first, '\0');
    return first;
}

std::optional<unsigned long long> CoreLimitOf(pid_t pid) {
    std::ifstream in(procPath(pid, "limits"));
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("Max core file size")) {
            // The soft limit is the first column after the label, the hard one the second.
            std::istringstream fields(line.substr(std::string("Max core file size").size()));
            std::string soft;
            fields >> soft;
            return soft == "unlimited" ? UINT64_MAX : std::stoull(soft);
        }
    }
    return std::nullopt;
}

std::optional<uid_t> ProcFilesOwnerOf(pid_t pid) {
    struct stat status {};
    if (::stat(procPath(pid, "environ").c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_uid;
}

std::optional<uid_t> RealUidOf(pid_t pid) {
    std::ifstream in(procPath(pid, "status"));
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("Uid:")) {
            // The line lists the real, effective, saved and file system ids; stoul skips the tab
            // and stops after the first, so "Uid:\t1000\t0\t0\t0" gives 1000.
            return static_cast<uid_t>(std::stoul(line.substr(4)));
        }
    }
    return std::nullopt;
}

char StateOf(pid_t pid) {
    std::ifstream in(procPath(pid, "stat"));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks: the state follows the last ")".
    const auto close = stat.rfind(')');
    // In "42 (a b) S 1" the last ")" is at 7, so the state is at 9.
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            // One last question after the deadline, so a condition met during the final sleep
            // still counts.
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool AllowCoreFiles() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_max == 0) {
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_CORE, &limit) == 0;
}

pid_t StartProgramAs(uid_t user, const std::vector<std::string>& args, int input,
                     const std::map<std::string, std::string>& env) {
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // The parent leaves here, also with the -1 of a failed fork; the rest runs in the child alone.
    if (pid != 0) {
        return pid;
    }
    for (const auto& [name, value] : env) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // The group gets the same number as the user. Groups are changed before setuid, since the
    // process may no longer change them once it has given up root.
    const gid_t group = user;
    if (!AllowCoreFiles() || (user != ::getuid() &&
                              (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))) {
        ::_exit(126);
    }
    if (input >= 0 && (::dup2(input, STDIN_FILENO) < 0 || ::close(input) != 0)) {
        ::_exit(126);
    }
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
}

} // namespace velto::test
