#include "Cli.h"
#include "FileCommands.h"
#include "ValueCommands.h"

#include <iostream>

namespace {

// One row per command.
const velto::cli::Command kCommands[] = {
    velto::cli::kEncryptValueCommand, velto::cli::kDecryptValueCommand, velto::cli::kDecodeLegacyCommand,
    velto::cli::kShowCommand,         velto::cli::kConvertCommand,
};

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return velto::cli::RunCommandLine(kCommands, argc, argv, std::cin, std::cout, std::cerr);
}
