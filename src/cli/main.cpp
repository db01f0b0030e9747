/*
 * Sets up the process, then hands the commands, arguments and standard streams to RunCommandLine,
 * whose result becomes the exit code. The set-up runs first because sync_with_stdio(false) has to
 * precede any stream input or output.
 */
#include "cli/Cli.h"
#include "cli/Commands.h"
#include "cli/Interrupts.h"
#include "config/ProcessMemory.h"
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "platform/ProcessSetup.h"

#include <iostream>

int main(int argc, char** argv) {
    velto::platform::SetUpStandardStreams();
    velto::platform::TCommandLine arguments(argc, argv);
    velto::platform::DisableCoreDumps();
    velto::PrepareProcessMemory();
    std::ios::sync_with_stdio(false);
    velto::cli::InstallInterruptHandlers();
    return velto::cli::RunCommandLine(velto::cli::AllCommands(), arguments.Count(), arguments.Arguments(), std::cin,
                                      std::cout, std::cerr, velto::platform::StdinIsTerminal());
}
