#include "cli/CheckCommands.h"
#include "cli/Cli.h"
#include "cli/EditCommands.h"
#include "cli/FileCommands.h"
#include "cli/Interrupts.h"
#include "cli/ValueCommands.h"
#include "config/ProcessMemory.h"
#include "platform/ProcessSetup.h"

#include "platform/Console.h"
#include <iostream>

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
    velto::platform::DisableCoreDumps();
    velto::PrepareProcessMemory();
    std::ios::sync_with_stdio(false);
    velto::cli::InstallInterruptHandlers();
    return velto::cli::RunCommandLine(kCommands, argc, argv, std::cin, std::cout, std::cerr,
                                      velto::platform::StdinIsTerminal());
}
