#pragma once

#include "cli/Cli.h"

namespace velto::cli {

// Protected values through stdin and stdout, with the configuration profile.
extern const Command kEncryptValueCommand;
extern const Command kDecryptValueCommand;
extern const Command kDecodeLegacyCommand;

} // namespace velto::cli
