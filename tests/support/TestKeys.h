#pragma once

#include <filesystem>
#include <string>

namespace velto::test {

// Folder of the shared sample files and key material.
std::filesystem::path SharedTestData();
// A copy of its test key file that only the owner may read.
std::filesystem::path TestKeyFile();
// Installs the test keys process-wide (they protect nothing real).
void InstallTestKeys();

// A file in a fresh temporary folder that is removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return FPath; }
    // Writes the bytes to a file in the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path FPath;
};

} // namespace velto::test
