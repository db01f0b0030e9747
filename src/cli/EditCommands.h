#pragma once

#include "cli/Cli.h"

namespace velto::cli {

// Commands that load a configuration file, change it, and save it with the safe save, printing
// what changed (protected values only as "changed").
extern const Command kSetCommand;
extern const Command kAddEntryCommand;
extern const Command kRemoveEntryCommand;
extern const Command kApplyCommand;

// `apply --check` when the file would change.
inline constexpr int kWouldChangeExitCode = 3;

} // namespace velto::cli
