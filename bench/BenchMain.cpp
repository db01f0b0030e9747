/*
 * Runs the benchmarks unless an argument is left unrecognized, and clears the work folder on both
 * paths.
 */
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <system_error>

namespace velto::bench {

int RunBenchmarks(int argc, char** argv, const std::filesystem::path& workFolder) {
    benchmark::Initialize(&argc, argv);
    const bool unrecognized = benchmark::ReportUnrecognizedArguments(argc, argv);
    if (!unrecognized) {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    std::error_code ec;
    // With ec, a filesystem error here neither throws nor changes the exit code.
    std::filesystem::remove_all(workFolder, ec);
    return unrecognized ? 1 : 0;
}

} // namespace velto::bench
