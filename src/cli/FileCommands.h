#pragma once

#include "cli/Cli.h"

#include <nlohmann/json.hpp>

namespace velto {
class TRestServerConfiguration;
}

namespace velto::cli {

// How `show` prints the three protected values.
enum class TProtectedForm {
    Hidden,      // "********"
    Clear,       // the value itself (--show-secrets)
    Fingerprint, // a keyed fingerprint (--fingerprints), see ValueFingerprint.h
    Absent,      // null: the file was loaded without keys
};

// The configuration as `show` prints it: the fields of the field table (ConfigFields.h) under
// their names, numbers as numbers, entries in entry order.
nlohmann::ordered_json ConfigurationToJson(const TRestServerConfiguration& configuration, bool changed,
                                           TProtectedForm protectedForm);
inline nlohmann::ordered_json ConfigurationToJson(const TRestServerConfiguration& configuration, bool changed,
                                                  bool showSecrets) {
    return ConfigurationToJson(configuration, changed,
                               showSecrets ? TProtectedForm::Clear : TProtectedForm::Hidden);
}

// Loading and saving whole configuration files.
extern const Command kShowCommand;
extern const Command kConvertCommand;

} // namespace velto::cli
