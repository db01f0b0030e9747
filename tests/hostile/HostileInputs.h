#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velto::test {

// A configuration file built to hurt the loader. `make` writes it into the folder and returns
// its path; `marker` names a local file that an external entity of the document may point at.
struct HostileInput {
    std::string label;
    std::function<std::filesystem::path(const std::filesystem::path& folder,
                                        const std::filesystem::path& marker)>
        make;
};

// DOCTYPE with nested entities ("billion laughs"), external entities pointing at the marker,
// a 100 MiB text node, 100,000 levels of nesting (in an unknown element and in a value
// element) and random bytes.
const std::vector<HostileInput>& HostileInputs();

// Child exit codes of LoadInChild.
enum LoadOutcome : int { kLoaded = 0, kRefused = 1, kOtherException = 2, kMarkerInValues = 3 };

struct ChildResult {
    bool exited = false; // false: ended by a signal
    int exitCode = -1;
    int signal = 0;
    long peakRssKiB = 0;
    double seconds = 0;
};

// Loads the file in a child process that has at most `addressSpaceBytes` of address space
// (not applied under AddressSanitizer, whose shadow memory needs more) and `timeoutSeconds`
// before SIGALRM ends it. The child fails with kMarkerInValues when a loaded value holds
// `marker` text.
ChildResult LoadInChild(const std::filesystem::path& file, const std::string& markerText,
                        unsigned long long addressSpaceBytes, unsigned timeoutSeconds);

} // namespace velto::test
