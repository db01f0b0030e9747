#include "CheckCommands.h"
#include "Cli.h"
#include "CommandSupport.h"
#include "EditCommands.h"
#include "FileCommands.h"
#include "ValueCommands.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

// One row per command.
const velto::cli::Command kCommands[] = {
    velto::cli::kEncryptValueCommand, velto::cli::kDecryptValueCommand, velto::cli::kDecodeLegacyCommand,
    velto::cli::kShowCommand,         velto::cli::kConvertCommand,      velto::cli::kSetCommand,
    velto::cli::kAddEntryCommand,     velto::cli::kRemoveEntryCommand,  velto::cli::kApplyCommand,
    velto::cli::kCheckCommand,        velto::cli::kDiffCommand,
};

} // namespace

int main(int argc, char** argv) {
    // Botan's pool of locked memory is 512 KiB by default, locked page by page between guard
    // pages and released the same way at exit: over a thousand system calls, more than a
    // small command's whole work. A command holds the keys and one value's working buffers at
    // a time, which 64 KiB keeps locked. A size the user has set is kept.
    ::setenv("BOTAN_MLOCK_POOL_SIZE", "64", 0);
    std::ios::sync_with_stdio(false);
    velto::cli::InstallInterruptHandlers();
    return velto::cli::RunCommandLine(kCommands, argc, argv, std::cin, std::cout, std::cerr,
                                      ::isatty(STDIN_FILENO) == 1);
}
