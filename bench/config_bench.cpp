// Loading and saving generated configuration files of 1,000 to 100,000 entries.
// Counters: time per entry, the share of it spent in value protection (the same values
// decrypted or encrypted alone), and peak heap above the level before the operation
// (every C++ and XML document allocation is counted).

#include "BenchMain.h"
#include "config/checks/ConfigChecks.h"
#include "config/files/SafeFile.h"
#include "config/model/ConfigurationData.h"
#include "protection/ConfigProfile.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* countedAllocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        const std::size_t live = liveBytes += ::malloc_usable_size(p);
        std::size_t peak = peakBytes.load();
        while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
        }
    }
    return p;
}

void countedFree(void* p) {
    if (p != nullptr) {
        liveBytes -= ::malloc_usable_size(p);
        std::free(p);
    }
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = countedAllocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& folder() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / ("velto-config-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

void installKeys() {
    static const bool installed = [] {
        velto::InstallKeys(velto::LoadKeyFile(VELTO_TEST_KEY_FILE));
        return true;
    }();
    (void)installed;
}

void fill(velto::TRestServerConfiguration& c, std::int32_t entries) {
    auto& s = c.ServerConnectionSettings();
    s.SetHost("SRV01");
    s.SetPort(8888);
    s.SetSSLKeyPassword("KeyPass-2024");
    for (std::int32_t id = 1; id <= entries; ++id) {
        auto e = std::make_unique<velto::TDbConnectionSettings>(id, "Database " + std::to_string(id));
        e->SetDatabaseID(id);
        e->SetUserName("user_" + std::to_string(id));
        e->SetPassword("Pass-" + std::to_string(id * 7919) + "!");
        c.ConfigList().Add(id, std::move(e));
    }
}

// A version 3 file with the given number of entries, written once.
const fs::path& generatedFile(std::int32_t entries) {
    static std::map<std::int32_t, fs::path> files;
    auto& path = files[entries];
    if (path.empty()) {
        path = folder() / ("generated-" + std::to_string(entries) + ".xml");
        velto::TRestServerConfiguration c;
        fill(c, entries);
        c.SaveConfig(path.string());
    }
    return path;
}

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

// Peak heap of one operation, above what was live before it.
template <class F> std::size_t heapPeakOf(F&& operation) {
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    operation();
    return peakBytes.load() - before;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU time of this thread: other processes on the machine don't add to it.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Totals {
    double wall = 0;       // the operation
    double cpu = 0;        // the operation
    double protection = 0; // CPU time of the same protected values alone
    std::size_t heapPeak = 0;
};

// Times one operation and then the value protection it contains on its own, in turn, so
// that both see the same conditions.
template <class Operation, class Protection>
void measure(benchmark::State& state, Totals& totals, Operation&& operation, Protection&& protection) {
    const auto wallStart = Clock::now();
    const double cpuStart = cpuSeconds();
    totals.heapPeak = std::max(totals.heapPeak, heapPeakOf(operation));
    const double cpuEnd = cpuSeconds();
    const double wall = seconds(Clock::now() - wallStart);
    state.SetIterationTime(wall);
    totals.wall += wall;
    totals.cpu += cpuEnd - cpuStart;
    protection();
    totals.protection += cpuSeconds() - cpuEnd;
}

void setCounters(benchmark::State& state, std::int32_t entries, const Totals& totals) {
    const double n = static_cast<double>(state.iterations()) * entries;
    state.counters["wall_us_per_entry"] = totals.wall / n * 1e6;
    state.counters["cpu_us_per_entry"] = totals.cpu / n * 1e6;
    state.counters["protection_us_per_entry"] = totals.protection / n * 1e6;
    state.counters["protection_share_pct"] = 100.0 * totals.protection / totals.cpu;
    state.counters["heap_peak_MiB"] = static_cast<double>(totals.heapPeak) / (1024.0 * 1024.0);
    state.counters["heap_peak_B_per_entry"] = static_cast<double>(totals.heapPeak) / entries;
    state.counters["process_peak_MiB"] = static_cast<double>(statusKiB("VmHWM:")) / 1024.0;
    state.counters["file_MiB"] =
        static_cast<double>(fs::file_size(generatedFile(entries))) / (1024.0 * 1024.0);
}

void BM_Load(benchmark::State& state) {
    installKeys();
    const auto entries = static_cast<std::int32_t>(state.range(0));
    const std::string path = generatedFile(entries).string();
    velto::TRestServerConfiguration c;
    c.LoadConfiguration(path);
    std::vector<std::string> stored{velto::EncryptConfigValue(c.ServerConnectionSettings().SSLKeyPassword())};
    for (const velto::TDbConnectionSettings& e : c.DbSettingsCollection()) {
        stored.push_back(velto::EncryptConfigValue(e.UserName()));
        stored.push_back(velto::EncryptConfigValue(e.Password()));
    }
    Totals totals;
    for (auto _ : state) {
        // Each load starts from an empty table, as the first one of a run does.
        c.ConfigList().Clear();
        measure(
            state, totals, [&] { benchmark::DoNotOptimize(c.LoadConfiguration(path)); },
            [&] {
                for (const std::string& text : stored) {
                    benchmark::DoNotOptimize(velto::DecryptConfigValue(text));
                }
            });
    }
    setCounters(state, entries, totals);
}

void BM_Save(benchmark::State& state) {
    installKeys();
    const auto entries = static_cast<std::int32_t>(state.range(0));
    velto::TRestServerConfiguration c;
    c.LoadConfiguration(generatedFile(entries).string());
    const std::string path = (folder() / ("saved-" + std::to_string(entries) + ".xml")).string();
    Totals totals;
    for (auto _ : state) {
        measure(
            state, totals, [&] { benchmark::DoNotOptimize(c.SaveConfig(path)); },
            [&] {
                benchmark::DoNotOptimize(
                    velto::EncryptConfigValue(c.ServerConnectionSettings().SSLKeyPassword()));
                for (const velto::TDbConnectionSettings& e : c.DbSettingsCollection()) {
                    benchmark::DoNotOptimize(velto::EncryptConfigValue(e.UserName()));
                    benchmark::DoNotOptimize(velto::EncryptConfigValue(e.Password()));
                }
            });
    }
    setCounters(state, entries, totals);
}

// A save that changes the file, as a command's save does: with one backup and nothing else, or as
// an editing command saves (the lock held from before the load, the file's identity taken then
// and checked again at the save). The difference is what the lock and the re-check cost.
void BM_SaveChanged(benchmark::State& state) {
    installKeys();
    const auto entries = static_cast<std::int32_t>(state.range(0));
    const bool guarded = state.range(1) != 0;
    velto::TRestServerConfiguration c;
    c.LoadConfiguration(generatedFile(entries).string());
    const std::string path = (folder() / ("changed-" + std::to_string(entries) + ".xml")).string();
    c.SaveConfig(path);
    std::int32_t port = 1;
    Totals totals;
    for (auto _ : state) {
        c.ServerConnectionSettings().SetPort(++port);
        measure(
            state, totals,
            [&] {
                velto::TSaveOptions options;
                options.backups = 1;
                if (!guarded) {
                    benchmark::DoNotOptimize(c.SaveConfigFile(path, options));
                    return;
                }
                const velto::TFileLock lock(path, std::chrono::seconds(10));
                options.expected = velto::TakeFileIdentity(path);
                benchmark::DoNotOptimize(c.SaveConfigFile(path, options));
            },
            [] {});
    }
    setCounters(state, entries, totals);
    state.SetLabel(guarded ? "lock + identity + re-check" : "plain");
}

// Entries without protected values: the XML and entry table work alone.
void BM_LoadWithoutProtectedValues(benchmark::State& state) {
    const auto entries = static_cast<std::int32_t>(state.range(0));
    const fs::path path = folder() / ("plain-" + std::to_string(entries) + ".xml");
    if (!fs::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RestServerConfiguration Version=\"3\">\n"
               "  <ConnectionSettings>\n    <host>SRV01</host>\n  </ConnectionSettings>\n  <DbConnections>\n";
        for (std::int32_t id = 1; id <= entries; ++id) {
            out << "    <DbConnectionSettings ID=\"" << id << "\" name=\"Database " << id
                << "\">\n      <DatabaseID>" << id
                << "</DatabaseID>\n      <clientMode>1</clientMode>\n    </DbConnectionSettings>\n";
        }
        out << "  </DbConnections>\n</RestServerConfiguration>\n";
    }
    velto::TRestServerConfiguration c;
    double cpu = 0;
    std::size_t heapPeak = 0;
    for (auto _ : state) {
        c.ConfigList().Clear();
        const auto wallStart = Clock::now();
        const double cpuStart = cpuSeconds();
        heapPeak =
            std::max(heapPeak, heapPeakOf([&] { benchmark::DoNotOptimize(c.LoadConfiguration(path)); }));
        cpu += cpuSeconds() - cpuStart;
        state.SetIterationTime(seconds(Clock::now() - wallStart));
    }
    state.counters["cpu_us_per_entry"] = cpu / (static_cast<double>(state.iterations()) * entries) * 1e6;
    state.counters["heap_peak_B_per_entry"] = static_cast<double>(heapPeak) / entries;
}

// The checks every edit runs, twice: on the file as loaded and on the result before it is saved,
// the SSL files left out as an edit that changes no SSL setting leaves them. Next to BM_Load and
// BM_Save, what they add to an edit.
void BM_EditChecks(benchmark::State& state) {
    installKeys();
    const auto entries = static_cast<std::int32_t>(state.range(0));
    const std::string path = generatedFile(entries).string();
    velto::TRestServerConfiguration c;
    const velto::TLoadReport report = c.LoadConfiguration(path, {});
    const velto::TSystemCheckEnvironment environment(path);
    double cpu = 0;
    for (auto _ : state) {
        const auto wallStart = Clock::now();
        const double cpuStart = cpuSeconds();
        for (int run = 0; run < 2; ++run) {
            benchmark::DoNotOptimize(
                velto::CheckConfiguration(c, report, environment, velto::TSslFileChecks::Skip));
        }
        cpu += cpuSeconds() - cpuStart;
        state.SetIterationTime(seconds(Clock::now() - wallStart));
    }
    state.counters["cpu_us_per_entry"] = cpu / (static_cast<double>(state.iterations()) * entries) * 1e6;
}

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LoadWithoutProtectedValues)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EditChecks)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_SaveChanged)->Args({50000, 0})->Args({50000, 1})->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    // Document nodes and texts are counted with the rest of the heap.
    pugi::set_memory_management_functions(countedAllocate, countedFree);
    return velto::bench::RunBenchmarks(argc, argv, folder());
}
