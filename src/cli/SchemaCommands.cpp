/*
 * Prints the JSON Schemas built into the program. Without an argument the command lists the known
 * names; with one it fetches the text through SchemaText. A single table of names feeds the
 * listing, the look-up and the error message, so a new schema has to be added there to be found.
 */
#include "cli/SchemaCommands.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace velto::cli {

namespace schemas {
// Generated at build time from the files in schemas/.
std::string_view EmbeddedText(std::string_view name);
} // namespace schemas

namespace {

constexpr std::string_view kSchemaNames[] = {"show", "apply", "result", "check"};

int schema(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, {}, 0, 1);
    if (args.positionals.empty()) {
        for (const std::string_view name : kSchemaNames) {
            context.out << name << "\n";
        }
        return 0;
    }
    const std::string& name = args.positionals[0];
    const std::string_view text = SchemaText(name);
    if (text.empty()) {
        std::string message = "no schema named " + name + " (";
        for (const std::string_view known : kSchemaNames) {
            // The last name closes the bracket, giving "(show, apply, result, check)".
            message += std::string(known) + (known == kSchemaNames[std::size(kSchemaNames) - 1] ? ")" : ", ");
        }
        throw UsageError(message);
    }
    context.out << text;
    if (!text.ends_with('\n')) {
        context.out << "\n";
    }
    return 0;
}

} // namespace

std::span<const std::string_view> SchemaNames() {
    return kSchemaNames;
}

std::string_view SchemaText(std::string_view name) {
    // Only listed names reach EmbeddedText; the empty result for others is what the command turns
    // into its usage error.
    if (std::find(std::begin(kSchemaNames), std::end(kSchemaNames), name) == std::end(kSchemaNames)) {
        return {};
    }
    return schemas::EmbeddedText(name);
}

constinit const Command kSchemaCommand{
    "schema",
    "[show|apply|result|check]",
    "print the JSON Schema of show's output, apply's input, the --json result of an edit or check --json's "
    "output (with no name: the names)",
    schema,
    {},
    false};

} // namespace velto::cli
