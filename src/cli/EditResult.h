#pragma once

// What a command that changes a file reports with --json: one object on stdout that says what
// changed, whether anything was written and where the backup went, or why nothing was.

#include "cli/Cli.h"
#include "cli/JsonEvents.h"
#include "config/checks/ConfigChecks.h"
#include "config/model/ConfigEdits.h"
#include "protection/Errors.h"

#include <exception>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto {
class TRestServerConfiguration;
}

namespace velto::cli {

class TEditChecks;

struct TEditResult {
    explicit TEditResult(std::string where) : file(std::move(where)) {}

    std::string file;     // where the result goes (the file edited unless --output names another)
    bool changed = false; // the file's content differs, or would with --check
    bool written = false; // the file was replaced
    std::vector<TFieldChange> changes;
    std::vector<TFinding> findings;    // what the edit brings in that `check` reports, written with --force
    std::optional<std::string> backup; // the copy of the file as it was, when the save made one
};

// The result as one JSON object followed by a line break. A protected value is never in it: its
// change says only "changed", as `diff --json` does.
void WriteEditResult(std::ostream& out, const TEditResult& result);

// Findings as `check --json` prints them: where, severity, code, message.
void DescribeFindings(const std::vector<TFinding>& findings, JsonEvents& json);

// A failure that carries a code of its own for the JSON form, and the findings behind it.
class ECodedError : public EArgumentException {
public:
    ECodedError(std::string code, const std::string& message, std::vector<TFinding> findings = {})
        : EArgumentException(message), FCode(std::move(code)), FFindings(std::move(findings)) {}
    const char* kind() const noexcept override { return "ECodedError"; }
    const std::string& Code() const { return FCode; }
    const std::vector<TFinding>& Findings() const { return FFindings; }

private:
    std::string FCode;
    std::vector<TFinding> FFindings;
};

// A stable name of the failure for scripts: "usage", "file-changed", "keys", ...
std::string ErrorCode(const std::exception& error);

// {"error": {"code", "message", "findings"?}} followed by a line break.
void WriteErrorJson(std::ostream& out, const std::exception& error);

// The --json option of the commands that change a file.
inline constexpr OptionDefinition kJsonResultOption{"--json", false};

// Whether the command reports as JSON. Refuses --output - beside it: the file and the result would
// share stdout.
bool JsonResultWanted(const ParsedArgs& args);

// TEditChecks::RefuseNewProblems, with its refusal as ECodedError "new-problems" that carries the
// problems; returns those that --force lets through.
std::vector<TFinding> RefuseNewProblems(const TEditChecks& checks, const TRestServerConfiguration& edited,
                                        const ParsedArgs& args, CommandContext& context,
                                        bool allowEmpty = false, bool dryRun = false);

// RefuseUnreadableLegacyValues, with its refusal as ECodedError "unreadable-legacy-values".
void RefuseUnreadableValues(const TRestServerConfiguration& configuration, const ParsedArgs& args);

} // namespace velto::cli
