#include "support/TestKeys.h"

#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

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

} // namespace velto::test
