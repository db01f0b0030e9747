#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velto::fuzz {

// Installs the test keys once (they protect nothing real).
void InstallTestKeysOnce();

// A file that lives in memory only; its path names it for the loaders that take a path.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content and returns the path.
    const std::string& write(const std::uint8_t* data, std::size_t size);

private:
    int FFd;
    std::string FPath;
};

} // namespace velto::fuzz
