#pragma once

#include "cli/Cli.h"

#include <span>

namespace velto::cli {

// Every command of velto-config, in the order the usage text lists them.
std::span<const Command> AllCommands();

} // namespace velto::cli
