#include "support/TestKeys.h"

#include "support/TestFiles.h"

#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace velto::test {

namespace {

// The next letter or digit, around within its kind: the text keeps its length and its characters
// stay ones a key file takes.
char nextCharacter(char c) {
    if (c >= 'a' && c <= 'z') {
        return c == 'z' ? 'a' : static_cast<char>(c + 1);
    }
    if (c >= 'A' && c <= 'Z') {
        return c == 'Z' ? 'A' : static_cast<char>(c + 1);
    }
    if (c >= '0' && c <= '9') {
        return c == '9' ? '0' : static_cast<char>(c + 1);
    }
    return c;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

} // namespace

std::filesystem::path SharedTestData() {
    return VELTO_SHARED_TESTDATA;
}

std::filesystem::path TestKeyFile() {
    return VELTO_TEST_KEY_FILE;
}

void InstallTestKeys() {
    InstallKeys(LoadKeyFile(TestKeyFile()));
}

// The test key file with every key value changed: other integers, other salts and another legacy
// pass phrase, each as valid as the original.
std::string OtherTestKeysText() {
    std::istringstream lines(ReadFile(TestKeyFile()));
    std::string result;
    int changed = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        const std::string name =
            eq == std::string::npos || line.starts_with('#') ? "" : trimmed(line.substr(0, eq));
        if (name == "config_key_1" || name == "config_key_2") {
            const std::int64_t value = std::stoll(trimmed(line.substr(eq + 1)));
            line = name + " = " + std::to_string(static_cast<std::int32_t>(value ^ 0x5A5A5A));
            ++changed;
        } else if (name == "config_salt_1" || name == "config_salt_2" || name == "legacy_pass_phrase") {
            for (std::size_t i = eq + 1; i < line.size(); ++i) {
                line[i] = nextCharacter(line[i]);
            }
            ++changed;
        }
        result += line + "\n";
    }
    if (changed != 5) {
        throw std::runtime_error("the test key file does not have the five keys this test changes");
    }
    return result;
}

} // namespace velto::test
