// `velto-config show` on generated files of 1,000 to 100,000 entries, as a user runs it: the real
// program started for each run (loading its libraries, reading the key file, writing the JSON to
// /dev/null and exiting), next to the same work inside this process, in the same run:
//   BM_ShowProcess       the whole program; also its page faults and peak resident memory
//   BM_ShowInProcess     the command alone, output thrown away (no start-up, no exit)
//   BM_LoadInProcess     the load alone
// Arg 0 is an empty file: what every start costs before the first entry.
// Reported per entry: wall time, and CPU time (user + system; less sensitive to a busy machine).
// VELTO_SHOW_BASELINE=path/to/another/velto-config adds BM_ShowProcessBaseline: that program
// run the same way on the same files, to compare two builds in one run.

#include "cli/Cli.h"
#include "cli/FileCommands.h"
#include "config/ProcessMemory.h"
#include "config/model/ConfigurationData.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

#include "BenchMain.h"
#include "ChildProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace velto::bench;

// The environment this program was started with, before it set up its own memory (which sets
// variables that a program run from here must not inherit).
std::vector<std::string>& startEnvironment() {
    static std::vector<std::string> variables;
    return variables;
}

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Per-entry counters; an empty file gets its totals in milliseconds instead.
void setTimeCounters(benchmark::State& state, double wall, double cpu) {
    const auto entries = static_cast<double>(state.range(0));
    const auto runs = static_cast<double>(state.iterations());
    if (entries > 0) {
        state.counters["us_per_entry"] = wall / runs / entries * 1e6;
        state.counters["cpu_us_per_entry"] = cpu / runs / entries * 1e6;
    } else {
        state.counters["ms"] = wall / runs * 1e3;
        state.counters["cpu_ms"] = cpu / runs * 1e3;
    }
}

void measureProcess(benchmark::State& state, const std::string& program) {
    const std::string& file = GeneratedFile(state.range(0));
    if (file.empty()) {
        state.SkipWithError("app_make_config failed");
        return;
    }
    const std::vector<std::string> args{program, "show", file, "--keys", KeyFile()};
    double wall = 0, cpu = 0;
    long faults = 0, peakKiB = 0;
    for (auto _ : state) {
        const ChildRun run = RunChild(args, &startEnvironment());
        if (run.status != 0) {
            state.SkipWithError("velto-config show failed");
            return;
        }
        state.SetIterationTime(run.wall);
        wall += run.wall;
        cpu += run.cpu;
        faults += run.minorFaults + run.majorFaults;
        peakKiB = std::max(peakKiB, run.peakKiB);
    }
    setTimeCounters(state, wall, cpu);
    state.counters["page_faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}

void BM_ShowProcess(benchmark::State& state) {
    measureProcess(state, VELTO_CONFIG_EXE);
}

void BM_ShowProcessBaseline(benchmark::State& state) {
    measureProcess(state, std::getenv("VELTO_SHOW_BASELINE"));
}

void installKeys() {
    static const bool installed = [] {
        velto::InstallKeys(velto::LoadKeyFile(KeyFile()));
        return true;
    }();
    (void)installed;
}

// Takes what it is given and keeps nothing.
class DiscardingBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

template <class Operation> void measureInProcess(benchmark::State& state, Operation&& operation) {
    installKeys();
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        const auto wallStart = Clock::now();
        const double cpuStart = cpuSeconds();
        operation();
        const double elapsed = std::chrono::duration<double>(Clock::now() - wallStart).count();
        cpu += cpuSeconds() - cpuStart;
        wall += elapsed;
        state.SetIterationTime(elapsed);
    }
    setTimeCounters(state, wall, cpu);
}

void BM_ShowInProcess(benchmark::State& state) {
    const std::string& file = GeneratedFile(state.range(0));
    const std::vector<std::string> args{"velto-config", "show", file, "--keys", KeyFile()};
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    const velto::cli::Command commands[] = {velto::cli::kShowCommand};
    DiscardingBuffer discard;
    std::ostream out(&discard);
    std::ostringstream err;
    std::istringstream in;
    measureInProcess(state, [&] {
        if (velto::cli::RunCommandLine(commands, static_cast<int>(argv.size()), argv.data(), in, out, err) !=
            0) {
            state.SkipWithError("show failed");
        }
    });
}

void BM_LoadInProcess(benchmark::State& state) {
    const std::string& file = GeneratedFile(state.range(0));
    measureInProcess(state, [&] {
        velto::TRestServerConfiguration configuration;
        benchmark::DoNotOptimize(configuration.LoadConfiguration(file));
    });
}

// The file sizes every benchmark runs on; the whole-program ones also on an empty file.
void onEntryCounts(benchmark::internal::Benchmark* b, bool withEmptyFile) {
    if (withEmptyFile) {
        b->Arg(0);
    }
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_ShowProcess)->Apply([](auto* b) { onEntryCounts(b, true); });
BENCHMARK(BM_ShowInProcess)->Apply([](auto* b) { onEntryCounts(b, false); });
BENCHMARK(BM_LoadInProcess)->Apply([](auto* b) { onEntryCounts(b, false); });

} // namespace

int main(int argc, char** argv) {
    NameWorkFolder("velto-show-bench");
    for (char** v = environ; *v != nullptr; ++v) {
        startEnvironment().emplace_back(*v);
    }
    // The in-process figures take memory the way the program does.
    velto::PrepareProcessMemory();
    if (std::getenv("VELTO_SHOW_BASELINE") != nullptr) {
        onEntryCounts(benchmark::RegisterBenchmark("BM_ShowProcessBaseline", BM_ShowProcessBaseline), true);
    }
    return RunBenchmarks(argc, argv, WorkFolder());
}
