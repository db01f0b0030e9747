#pragma once

// What the whole-process benchmarks share: a private work folder, a copy of the test keys only
// its owner reads (so that the programs print no warning about it), generated files, and a run of
// a program with its output on /dev/null.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velto::bench {

struct ChildRun {
    int status = -1;
    double wall = 0; // seconds
    double cpu = 0;  // seconds, user + system
    long minorFaults = 0;
    long majorFaults = 0;
    long peakKiB = 0;
};

// The benchmark's own folder under the temporary folder, made on first use.
const std::filesystem::path& WorkFolder();
// The folder's name starts with this; call before WorkFolder() is first used.
void NameWorkFolder(const std::string& prefix);

// The test keys, copied into the work folder once.
const std::string& KeyFile();

// Runs a program with stdout and stderr on /dev/null; in the given environment, else this one's.
ChildRun RunChild(const std::vector<std::string>& args,
                  const std::vector<std::string>* environment = nullptr);

// A file of ENTRIES entries made by app_make_config, once per size; empty when that failed.
const std::string& GeneratedFile(std::int64_t entries);

} // namespace velto::bench
