#pragma once

#include <filesystem>

namespace velto::bench {

// Runs the registered benchmarks with the command line's options, then removes the benchmark's
// work folder and what it made there.
int RunBenchmarks(int argc, char** argv, const std::filesystem::path& workFolder);

} // namespace velto::bench
