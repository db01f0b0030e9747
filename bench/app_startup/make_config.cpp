// Writes a configuration file through the project's own model and saver, so that its
// protected values match the given key file. "demo" gives the example configuration;
// a number gives that many generated entries (for start-up measurements).
#include "config/model/ConfigurationData.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

using namespace velto;

// Exits with 2 on a wrong argument count, 1 when an exception was caught, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s KEYFILE OUTPUT demo|COUNT\n", argv[0]);
        return 2;
    }
    try {
        // Comes before the model is filled and saved, so that the keys are in place for the
        // protected values; a key file that throws on loading ends the run before any output is
        // written.
        InstallKeys(LoadKeyFile(argv[1]));
        TRestServerConfiguration config;
        // A reference into config, so the setters below change the object that SaveConfig()
        // writes.
        auto& server = config.ServerConnectionSettings();
        server.SetHost("velto-srv01");
        server.SetCommandPort(5100);
        server.SetFilePort(5101);
        server.SetPort(8888);
        server.SetUseSSL(true);
        server.SetSysLogFile("/var/log/velto/rest.log");
        server.SetEventLogLevel(1);
        server.SetAuthMode(2);
        server.SetServiceName("VeltoRest");
        server.SetRootCertFile("/etc/velto/ssl/root.pem");
        server.SetCertFile("/etc/velto/ssl/cert.pem");
        server.SetKeyFile("/etc/velto/ssl/key.pem");
        server.SetSSLKeyPassword("demo-key-pass");

        const auto add = [&config](int id, const std::string& name, int databaseId, const std::string& user,
                                   const std::string& password, TClientMode mode) {
            auto entry = std::make_unique<TDbConnectionSettings>(id, name);
            entry->SetDatabaseID(databaseId);
            entry->SetUserName(user);
            entry->SetPassword(password);
            entry->SetClientMode(mode);
            // The id is both the entry's own ID and its key in the list. The move gives up
            // ownership, so entry must not be used after this.
            config.ConfigList().Add(id, std::move(entry));
        };
        // Only the exact text "demo" selects the example; anything else is read as a count.
        if (std::string(argv[3]) == "demo") {
            add(1, "Основна база", 1, "rest_user", "Demo-Pass1", TClientMode::etWebModule);
            add(2, "Архив 2024", 7, "archive", "Demo-Pass2", TClientMode::etWebModule);
            add(3, "Портал", 12, "portal", "Demo-Pass3", TClientMode::etWebPortal);
        } else {
            // Text that doesn't start with a number, or one too large for int, throws and ends in
            // the handler below with exit code 1. A count of 0 or less adds no entries, yet the
            // file is still saved.
            const int count = std::stoi(argv[3]);
            for (int id = 1; id <= count; ++id) {
                // Each value derives from the id, so equal counts give equal entries. Every fifth
                // entry is a portal one: id 5 gets user5, pass5 and etWebPortal, id 6 gets
                // etWebModule, and a count of 1000 holds 200 portal entries.
                add(id, "База " + std::to_string(id), id, "user" + std::to_string(id),
                    "pass" + std::to_string(id),
                    id % 5 == 0 ? TClientMode::etWebPortal : TClientMode::etWebModule);
            }
        }
        config.SaveConfig(argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
    return 0;
}
