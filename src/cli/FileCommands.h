#pragma once

#include "Cli.h"
#include "ConfigurationJson.h"

namespace velto::cli {

// Loading and saving whole configuration files.
extern const Command kShowCommand;
extern const Command kConvertCommand;

} // namespace velto::cli
