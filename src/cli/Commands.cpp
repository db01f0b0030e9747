/*
 * Gathers the rows that the command headers define into the single table used for dispatch and
 * usage text.
 */
#include "cli/Commands.h"

#include "cli/CheckCommands.h"
#include "cli/EditCommands.h"
#include "cli/FileCommands.h"
#include "cli/KeyCommands.h"
#include "cli/SchemaCommands.h"
#include "cli/ValueCommands.h"

namespace velto::cli {

namespace {

// One row per command.
const Command kCommands[] = {
    kEncryptValueCommand, kDecryptValueCommand, kDecodeLegacyCommand, kShowCommand,        kConvertCommand,
    kRekeyCommand,        kSetCommand,          kAddEntryCommand,     kRemoveEntryCommand, kApplyCommand,
    kCheckCommand,        kDiffCommand,         kSchemaCommand,
};

} // namespace

std::span<const Command> AllCommands() {
    // The array has static storage, so the span stays valid for the whole run.
    return kCommands;
}

} // namespace velto::cli
