/*
 * Offers the command that encrypts a file's protected values anew.
 */
#pragma once

#include "cli/Cli.h"

namespace velto::cli {

extern const Command kRekeyCommand;

} // namespace velto::cli
