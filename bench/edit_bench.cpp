// `velto-config set` of one field and `apply` of a one-field document on generated files of
// 1,000, 10,000 and 50,000 entries, as a user runs them: the real program started for each run
// (start-up, key file, load, checks, backup, save, exit). Each run edits a fresh copy of the file,
// made outside the time measured, and changes one value there.
//   BM_SetProcess     set FILE connectionSettings.port N
//   BM_ApplyProcess   apply FILE DOC.json, DOC naming one field of one entry
// Reported: wall time per run (ms), and CPU time (user + system; less sensitive to a busy
// machine). VELTO_EDIT_BASELINE=path/to/another/velto-config adds BM_SetProcessBaseline and
// BM_ApplyProcessBaseline: that program run the same way on the same files, to compare two
// builds side by side in one run (before and after a change).
//
// Measured on the development machine (2 shared cores), this program against a build of the tree
// before the stored texts of unchanged values were kept and the file digests moved to OpenSSL
// (VELTO_EDIT_BASELINE), wall ms per run:
//                 1,000   10,000   50,000 entries
//   set before       34      147      611
//   set after        37      113      456
//   apply before     34      129      571
//   apply after      39      110      487
// Instructions (callgrind, which hides the SHA instructions, so the hashing counts more there
// than it costs): set of 50,000 entries 4.68e9 before, 3.41e9 after.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& folder() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / ("velto-edit-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

// A copy only its owner reads, so that the program prints no warning about it.
const std::string& keyFile() {
    static const std::string path = [] {
        const fs::path copy = folder() / "keys.conf";
        fs::copy_file(VELTO_TEST_KEY_FILE, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
        return copy.string();
    }();
    return path;
}

struct ChildRun {
    int status = -1;
    double wall = 0; // seconds
    double cpu = 0;  // seconds, user + system
};

// Runs a program with stdout and stderr on /dev/null.
ChildRun runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        rusage usage{};
        ::wait4(pid, &run.status, 0, &usage);
        run.wall = std::chrono::duration<double>(Clock::now() - start).count();
        run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    return run;
}

// A file of app_make_config, written once per size.
const std::string& generatedFile(std::int64_t entries) {
    static std::map<std::int64_t, std::string> files;
    std::string& path = files[entries];
    if (path.empty()) {
        path = (folder() / ("generated-" + std::to_string(entries) + ".xml")).string();
        const ChildRun made = runChild({VELTO_MAKE_CONFIG_EXE, keyFile(), path, std::to_string(entries)});
        if (made.status != 0) {
            path.clear();
        }
    }
    return path;
}

// A document that changes the database ID of one entry of a generated file.
std::string documentFile(int databaseId) {
    const std::string path = (folder() / ("desired-" + std::to_string(databaseId) + ".json")).string();
    std::ofstream(path) << "{\"dbConnections\": [{\"id\": 7, \"databaseId\": " << databaseId << "}]}\n";
    return path;
}

enum class Edit { set, apply };

// The arguments of the run that changes a fresh copy of the file: each run a different value, so
// that every run writes.
std::vector<std::string> editArguments(Edit edit, const std::string& program, const std::string& file,
                                       int run) {
    if (edit == Edit::set) {
        return {program,  "set",    file, "connectionSettings.port", std::to_string(9000 + run % 100),
                "--keys", keyFile()};
    }
    return {program, "apply", file, documentFile(70000 + run % 100), "--keys", keyFile()};
}

void measureEdit(benchmark::State& state, Edit edit, const char* program) {
    if (program == nullptr) {
        state.SkipWithError("no program");
        return;
    }
    const std::string& source = generatedFile(state.range(0));
    if (source.empty()) {
        state.SkipWithError("app_make_config failed");
        return;
    }
    const std::string work = (folder() / "work.xml").string();
    double wall = 0, cpu = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(work + ".bak", ec);
        fs::copy_file(source, work, fs::copy_options::overwrite_existing);
        const std::vector<std::string> args = editArguments(edit, program, work, run++);
        state.ResumeTiming();
        const ChildRun child = runChild(args);
        if (child.status != 0) {
            state.SkipWithError("the edit failed");
            return;
        }
        state.SetIterationTime(child.wall);
        wall += child.wall;
        cpu += child.cpu;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ms"] = wall / runs * 1e3;
    state.counters["cpu_ms"] = cpu / runs * 1e3;
}

void onEntryCounts(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime();
}

void BM_SetProcess(benchmark::State& state) {
    measureEdit(state, Edit::set, VELTO_CONFIG_EXE);
}

void BM_ApplyProcess(benchmark::State& state) {
    measureEdit(state, Edit::apply, VELTO_CONFIG_EXE);
}

BENCHMARK(BM_SetProcess)->Apply(onEntryCounts);
BENCHMARK(BM_ApplyProcess)->Apply(onEntryCounts);

} // namespace

int main(int argc, char** argv) {
    if (const char* baseline = std::getenv("VELTO_EDIT_BASELINE")) {
        onEntryCounts(benchmark::RegisterBenchmark("BM_SetProcessBaseline", [baseline](benchmark::State& s) {
            measureEdit(s, Edit::set, baseline);
        }));
        onEntryCounts(
            benchmark::RegisterBenchmark("BM_ApplyProcessBaseline", [baseline](benchmark::State& s) {
                measureEdit(s, Edit::apply, baseline);
            }));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
