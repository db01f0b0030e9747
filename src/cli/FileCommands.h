#pragma once

#include "Cli.h"

#include <nlohmann/json.hpp>

namespace velto {
class TRestServerConfiguration;
}

namespace velto::cli {

// The configuration as `show` prints it: numbers as numbers, entries in entry order, and the
// three protected values as "********" unless showSecrets.
nlohmann::ordered_json ConfigurationToJson(const TRestServerConfiguration& configuration, bool changed,
                                           bool showSecrets);

// Loading and saving whole configuration files.
extern const Command kShowCommand;
extern const Command kConvertCommand;

} // namespace velto::cli
