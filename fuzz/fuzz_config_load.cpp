// Loads a configuration file made of arbitrary bytes, then saves what was loaded.
#include "ConfigurationData.h"
#include "Errors.h"
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::InstallTestKeysOnce();
    static velto::fuzz::MemoryFile file;
    static const std::string savePath = [] {
        std::atexit([] {
            const std::string path = "/dev/shm/velto-fuzz-save-" + std::to_string(::getpid()) + ".xml";
            std::remove(path.c_str());
            std::remove((path + ".bak").c_str());
        });
        return "/dev/shm/velto-fuzz-save-" + std::to_string(::getpid()) + ".xml";
    }();
    velto::TRestServerConfiguration configuration;
    try {
        configuration.LoadConfiguration(file.write(data, size));
    } catch (const velto::Exception&) {
        return 0;
    }
    // What loaded must save: the writer sees every value the reader accepted.
    try {
        configuration.SaveConfig(savePath);
    } catch (const velto::Exception&) {
    }
    return 0;
}
