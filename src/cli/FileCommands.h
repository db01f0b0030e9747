#pragma once

#include "cli/Cli.h"
#include "cli/ConfigurationJson.h"

namespace velto::cli {

// Loading and saving whole configuration files.
extern const Command kShowCommand;
extern const Command kConvertCommand;

} // namespace velto::cli
