#pragma once

#include "cli/Cli.h"

#include <span>
#include <string_view>

namespace velto::cli {

// The JSON Schema (draft 2020-12) of each document the program reads or prints, by name: "show"
// (show's output), "apply" (apply's input), "result" (what --json of an edit prints, its error
// too), "check" (check --json's output).
std::span<const std::string_view> SchemaNames();
// Empty for a name that has none.
std::string_view SchemaText(std::string_view name);

extern const Command kSchemaCommand;

} // namespace velto::cli
