// Loading and saving generated configuration files of 1,000 to 100,000 entries.
// Counters: time per entry, the share of it spent in value protection (the same values
// decrypted or encrypted alone), and peak heap above the level before the operation
// (every C++ and XML document allocation is counted).

#include "ConfigProfile.h"
#include "ConfigurationData.h"
#include "KeyStore.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>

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
    if (void* p = countedAllocate(size))
        return p;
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
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// Makes VmHWM restart from the current resident size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void setCounters(benchmark::State& state, std::int32_t entries, double totalSeconds, double protectionSeconds,
                 std::size_t heapPeak) {
    const double perEntry = totalSeconds / static_cast<double>(state.iterations()) / entries;
    state.counters["us_per_entry"] = perEntry * 1e6;
    state.counters["protection_share_pct"] = 100.0 * protectionSeconds / (perEntry * entries);
    state.counters["us_per_entry_rest"] = (perEntry - protectionSeconds / entries) * 1e6;
    state.counters["heap_peak_MiB"] = static_cast<double>(heapPeak) / (1024.0 * 1024.0);
    state.counters["heap_peak_B_per_entry"] = static_cast<double>(heapPeak) / entries;
    state.counters["process_peak_MiB"] = static_cast<double>(statusKiB("VmHWM:")) / 1024.0;
    state.counters["file_MiB"] =
        static_cast<double>(fs::file_size(generatedFile(entries))) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * entries);
}

void BM_Load(benchmark::State& state) {
    installKeys();
    const auto entries = static_cast<std::int32_t>(state.range(0));
    const std::string path = generatedFile(entries).string();
    velto::TRestServerConfiguration c;
    Clock::duration total{};
    std::size_t heapPeak = 0;
    for (auto _ : state) {
        c.ConfigList().Clear();
        const auto start = Clock::now();
        heapPeak =
            std::max(heapPeak, heapPeakOf([&] { benchmark::DoNotOptimize(c.LoadConfiguration(path)); }));
        total += Clock::now() - start;
    }
    // The same protected values decrypted alone.
    std::vector<std::string> stored{velto::EncryptConfigValue(c.ServerConnectionSettings().SSLKeyPassword())};
    for (const velto::TDbConnectionSettings& e : c.DbSettingsCollection()) {
        stored.push_back(velto::EncryptConfigValue(e.UserName()));
        stored.push_back(velto::EncryptConfigValue(e.Password()));
    }
    const auto start = Clock::now();
    for (const std::string& text : stored)
        benchmark::DoNotOptimize(velto::DecryptConfigValue(text));
    setCounters(state, entries, seconds(total), seconds(Clock::now() - start), heapPeak);
}

void BM_Save(benchmark::State& state) {
    installKeys();
    const auto entries = static_cast<std::int32_t>(state.range(0));
    velto::TRestServerConfiguration c;
    c.LoadConfiguration(generatedFile(entries).string());
    const std::string path = (folder() / ("saved-" + std::to_string(entries) + ".xml")).string();
    Clock::duration total{};
    std::size_t heapPeak = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        heapPeak = std::max(heapPeak, heapPeakOf([&] { benchmark::DoNotOptimize(c.SaveConfig(path)); }));
        total += Clock::now() - start;
    }
    // The same values encrypted alone.
    const auto start = Clock::now();
    benchmark::DoNotOptimize(velto::EncryptConfigValue(c.ServerConnectionSettings().SSLKeyPassword()));
    for (const velto::TDbConnectionSettings& e : c.DbSettingsCollection()) {
        benchmark::DoNotOptimize(velto::EncryptConfigValue(e.UserName()));
        benchmark::DoNotOptimize(velto::EncryptConfigValue(e.Password()));
    }
    setCounters(state, entries, seconds(total), seconds(Clock::now() - start), heapPeak);
}

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Document nodes and texts are counted with the rest of the heap.
    pugi::set_memory_management_functions(countedAllocate, countedFree);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
