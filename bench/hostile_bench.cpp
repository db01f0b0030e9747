// Real time and peak memory of loading each hostile configuration file, one child process
// per load so that the peak belongs to that load alone. A small regular file is the baseline.
#include "hostile/HostileInputs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace velto::test;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    // The process id keeps two runs at the same time out of each other's folder, which is removed
    // whole at the end.
    const fs::path folder = fs::temp_directory_path() / ("velto-hostile-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path marker = folder / "marker.txt";
    // The temporary stream closes at the semicolon, so the text is on disk before any input that
    // refers to the marker is made.
    std::ofstream(marker) << "marker";

    std::vector<HostileInput> inputs = {
        {"baseline: sample file", [](const fs::path& dir, const fs::path&) {
             const fs::path file = dir / "baseline.xml";
             std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<RestServerConfiguration Version=\"3\"><ConnectionSettings>"
                                    "<host>localhost</host><port>8080</port>"
                                    "</ConnectionSettings></RestServerConfiguration>\n";
             return file;
         }}};
    inputs.insert(inputs.end(), HostileInputs().begin(), HostileInputs().end());

    std::printf("%-38s %10s %10s %12s %s\n", "input", "file KiB", "best s", "peak RSS MiB", "outcome");
    for (const HostileInput& input : inputs) {
        const fs::path file = input.make(folder, marker);
        // Starts far above a real load time so that the first run replaces it. The minimum is kept
        // because other work on the machine only adds time; for memory the largest peak counts.
        double best = 1e9;
        long peak = 0;
        ChildResult last;
        for (int i = 0; i < runs; ++i) {
            last = LoadInChild(file, "marker", 1ull << 34, 300);
            best = std::min(best, last.seconds);
            peak = std::max(peak, last.peakRssKiB);
        }
        // Whether the child exited is asked first, since an exit code means something only then.
        // The outcome is that of the last run, while time and peak span all runs.
        const char* outcome = !last.exited                       ? "killed"
                              : last.exitCode == kLoaded         ? "loaded"
                              : last.exitCode == kRefused        ? "refused"
                              : last.exitCode == kMarkerInValues ? "MARKER IN VALUES"
                                                                 : "other exception";
        // The file size is divided as an integer, so the baseline of a few hundred bytes prints as
        // 0 KiB.
        std::printf("%-38s %10ju %10.3f %12.1f %s\n", input.label.c_str(),
                    static_cast<std::uintmax_t>(fs::file_size(file) / 1024), best, peak / 1024.0, outcome);
        // Removed only after its size was printed.
        fs::remove(file);
    }
    fs::remove_all(folder);
    return 0;
}
