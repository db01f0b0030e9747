#include "TestKeys.h"

#include "KeyFile.h"
#include "KeyStore.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace velto::test {

std::filesystem::path SharedTestData() {
    return VELTO_SHARED_TESTDATA;
}

std::filesystem::path TestKeyFile() {
    return VELTO_TEST_KEY_FILE;
}

void InstallTestKeys() {
    InstallKeys(LoadKeyFile(TestKeyFile()));
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    FPath = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
    const auto file = FPath / name;
    std::ofstream out(file, std::ios::binary);
    out << content;
    if (!out.flush()) {
        throw std::runtime_error("can't write " + file.string());
    }
    return file;
}

} // namespace velto::test
