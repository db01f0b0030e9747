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

#include "BenchMain.h"
#include "ChildProcess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velto::bench;

// A document that changes the database ID of one entry of a generated file.
std::string documentFile(int databaseId) {
    const std::string path = (WorkFolder() / ("desired-" + std::to_string(databaseId) + ".json")).string();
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
                "--keys", KeyFile()};
    }
    return {program, "apply", file, documentFile(70000 + run % 100), "--keys", KeyFile()};
}

void measureEdit(benchmark::State& state, Edit edit, const char* program) {
    if (program == nullptr) {
        state.SkipWithError("no program");
        return;
    }
    const std::string& source = GeneratedFile(state.range(0));
    if (source.empty()) {
        state.SkipWithError("app_make_config failed");
        return;
    }
    const std::string work = (WorkFolder() / "work.xml").string();
    double wall = 0, cpu = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(work + ".bak", ec);
        fs::copy_file(source, work, fs::copy_options::overwrite_existing);
        const std::vector<std::string> args = editArguments(edit, program, work, run++);
        state.ResumeTiming();
        const ChildRun child = RunChild(args);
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
    NameWorkFolder("velto-edit-bench");
    if (const char* baseline = std::getenv("VELTO_EDIT_BASELINE")) {
        onEntryCounts(benchmark::RegisterBenchmark("BM_SetProcessBaseline", [baseline](benchmark::State& s) {
            measureEdit(s, Edit::set, baseline);
        }));
        onEntryCounts(
            benchmark::RegisterBenchmark("BM_ApplyProcessBaseline", [baseline](benchmark::State& s) {
                measureEdit(s, Edit::apply, baseline);
            }));
    }
    return RunBenchmarks(argc, argv, WorkFolder());
}
