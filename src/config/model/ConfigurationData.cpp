#include "config/model/ConfigurationData.h"

#include "protection/Errors.h"

namespace velto {

TRestServerConfiguration::TRestServerConfiguration() = default;

// The table (and with it every entry) goes before the server settings.
TRestServerConfiguration::~TRestServerConfiguration() {
    FDbSettings.Clear();
}

TDbConnectionSettings& TRestServerConfiguration::GetDbSettings(std::int32_t ConfigId) {
    if (TDbConnectionSettings* entry = FDbSettings.Find(ConfigId)) {
        return *entry;
    }
    // ID 0 stands for the first entry when no entry has it.
    if (ConfigId == 0 && FDbSettings.Count() > 0) {
        return *FDbSettings.Collection().begin();
    }
    throw EArgumentException("TRestServerConfiguration: No configuration with ID=\"" +
                             std::to_string(ConfigId) + "\" found");
}

TRestServerConfiguration& GetRestServerConfiguration() {
    static TRestServerConfiguration configuration;
    return configuration;
}

} // namespace velto
