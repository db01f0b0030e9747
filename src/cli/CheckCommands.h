#pragma once

#include "Cli.h"

namespace velto::cli {

// Commands that read configuration files and say what they find, changing nothing.
extern const Command kCheckCommand;
extern const Command kDiffCommand;

} // namespace velto::cli
