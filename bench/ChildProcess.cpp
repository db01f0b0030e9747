/*
 * Gives the process benchmarks cached paths, made on first use, and a timed child run. KeyFile()
 * and GeneratedFile() put their files under WorkFolder(), and GeneratedFile() also goes through
 * RunChild() to start the generator with the copied keys. The paths live in function statics, so a
 * folder prefix set after the first of these calls has no effect.
 */
#include "ChildProcess.h"

#include <chrono>
#include <map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velto::bench {

namespace fs = std::filesystem;

namespace {

std::string& folderPrefix() {
    static std::string prefix = "velto-bench";
    return prefix;
}

} // namespace

void NameWorkFolder(const std::string& prefix) {
    folderPrefix() = prefix;
}

const fs::path& WorkFolder() {
    static const fs::path path = [] {
        // The process ID keeps runs going on at the same time apart, as in velto-bench-1234.
        fs::path p = fs::temp_directory_path() / (folderPrefix() + "-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

const std::string& KeyFile() {
    static const std::string path = [] {
        const fs::path copy = WorkFolder() / "keys.conf";
        fs::copy_file(VELTO_TEST_KEY_FILE, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
        return copy.string();
    }();
    return path;
}

ChildRun RunChild(const std::vector<std::string>& args, const std::vector<std::string>* environment) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // The pointers lead into args, which has to stay unchanged until the spawn. The first one
        // must be a path, since posix_spawn does not search PATH.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (environment != nullptr) {
        for (const std::string& v : *environment) {
            envp.push_back(const_cast<char*>(v.c_str()));
        }
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // When the spawn fails, status keeps its -1, so a caller's test against 0 catches that too.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                      environment != nullptr ? envp.data() : environ) == 0) {
        rusage usage{};
        ::wait4(pid, &run.status, 0, &usage);
        run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The microsecond sum may pass one second without a carry: 1 s + 0 s and 300000 + 900000
        // µs give 1 + 1.2 = 2.2 s.
        run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        run.minorFaults = usage.ru_minflt;
        run.majorFaults = usage.ru_majflt;
        run.peakKiB = usage.ru_maxrss;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    return run;
}

const std::string& GeneratedFile(std::int64_t entries) {
    static std::map<std::int64_t, std::string> files;
    // A std::map never moves its elements, so references returned earlier stay valid as sizes are
    // added.
    std::string& path = files[entries];
    if (path.empty()) {
        path = (WorkFolder() / ("generated-" + std::to_string(entries) + ".xml")).string();
        const ChildRun made = RunChild({VELTO_MAKE_CONFIG_EXE, KeyFile(), path, std::to_string(entries)});
        if (made.status != 0) {
            // The emptied path also makes the next call for this size try again.
            path.clear();
        }
    }
    return path;
}

} // namespace velto::bench
