#include "support/TestFiles.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace velto::test {

// Like mkdtemp, on every system: a random name, taken only when creating it succeeds (creating a
// folder fails when the name exists), readable by its owner alone.
TempFolder::TempFolder() {
    static std::mt19937_64 random{std::random_device{}()};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("velto-test-" + std::to_string(random() % 1000000000000));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            FPath = candidate;
            return;
        }
        if (ec && ec != std::errc::file_exists) {
            throw std::runtime_error("can't make a folder in " + base.string() + ": " + ec.message());
        }
    }
    throw std::runtime_error("no free name for a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::filesystem::path TempFolder::write(const std::string& name, const std::string& content) const {
    const auto file = FPath / name;
    WriteFile(file, content);
    return file;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("can't open " + file.string());
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("can't read " + file.string());
    }
    return bytes;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) {
        throw std::runtime_error("can't write " + file.string());
    }
}

std::set<std::string> FileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void ClearEnvironment(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), ""); // an empty value removes it there
#else
    unsetenv(name.c_str());
#endif
}

} // namespace velto::test
