// Loads a configuration file made of arbitrary bytes. What loads must save, and the saved file
// must load back to the same values.
#include "FuzzSupport.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

// The XML reader turns every line break in text into a line feed, so a carriage return can't
// survive a save and a load; compare texts with that already done.
std::string lineFeeds(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i] == '\r' ? '\n' : text[i];
    }
    return out;
}

// Every field of the table, as the file stores it.
std::string summary(const velto::TRestServerConfiguration& c) {
    std::ostringstream out;
    for (const velto::TServerField& f : velto::ServerFields()) {
        out << velto::StoredText(f.kind, f.get(c.ServerConnectionSettings())) << '|';
    }
    out << '\n';
    // Reading a saved file back may enumerate the entries in another order, so compare them by ID.
    std::map<std::int32_t, const velto::TDbConnectionSettings*> entries;
    for (const velto::TDbConnectionSettings& e : c.DbSettingsCollection()) {
        entries.emplace(e.Id(), &e);
    }
    for (const auto& [id, e] : entries) {
        for (const velto::TEntryField& f : velto::EntryFields()) {
            out << velto::StoredText(f.kind, f.get(*e)) << '|';
        }
        out << '\n';
    }
    return lineFeeds(out.str());
}

// Where the loaded values are saved; removed with its backup when the fuzzer exits.
const char* savePath() {
    static char path[4096];
    if (path[0] == '\0') {
        const char* folder = std::getenv("VELTO_FUZZ_SCRATCH");
        std::snprintf(path, sizeof path, "%s/velto-fuzz-save-%d.xml", folder ? folder : "/dev/shm",
                      static_cast<int>(::getpid()));
        std::atexit([] {
            std::remove(path);
            std::remove((std::string(path) + ".bak").c_str());
        });
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::InstallTestKeysOnce();
    static velto::fuzz::MemoryFile file;
    velto::TRestServerConfiguration loaded;
    try {
        loaded.LoadConfiguration(file.write(data, size));
    } catch (const velto::Exception&) {
        return 0;
    }
    try {
        loaded.SaveConfig(savePath());
    } catch (const velto::EEncodingError&) {
        return 0; // a protected value the code page can't store is refused before writing
    }
    velto::TRestServerConfiguration reloaded;
    reloaded.LoadConfiguration(savePath());
    const std::string before = summary(loaded);
    const std::string after = summary(reloaded);
    if (before != after) {
        std::fprintf(stderr, "saved file loads differently:\n--- loaded\n%s--- reloaded\n%s", before.c_str(),
                     after.c_str());
        std::abort();
    }
    return 0;
}
