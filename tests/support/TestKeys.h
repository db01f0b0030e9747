#pragma once

#include <filesystem>
#include <string>

namespace velto::test {

// Folder of the shared sample files and key material.
std::filesystem::path SharedTestData();
// A copy of its test key file that only the owner may read.
std::filesystem::path TestKeyFile();
// The test key file with every key value changed (other integers, other salts, another legacy
// pass phrase), each as valid as the original.
std::string OtherTestKeysText();
// Installs the test keys process-wide (they protect nothing real).
void InstallTestKeys();

} // namespace velto::test
