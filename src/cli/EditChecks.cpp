/*
 * Compares an edited configuration with the file as it was loaded and stops the edit if it brings
 * in new problems. The object has to be built after the load and before the first edit, since the
 * loaded state is its baseline. RefuseNewProblems lists what NewProblems finds and then either
 * throws or, with --force, returns so that the caller goes on.
 */
#include "cli/EditChecks.h"

#include "cli/FileInputOutput.h"
#include "config/checks/NewFindings.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <algorithm>
#include <ostream>
#include <utility>

namespace velto::cli {

struct TEditChecks::TState {
    std::string input;
    TNewFindings findings;
};

// `input` goes into the state and into the check environment, so it is copied, not moved.
TEditChecks::TEditChecks(const TRestServerConfiguration& loaded, const TLoadReport& report, std::string input)
    : FState(new TState{input,
                        TNewFindings(loaded, report, std::make_unique<TSystemCheckEnvironment>(input))}) {}

// Defined here, where TState is complete: the unique_ptr needs that to delete it.
TEditChecks::~TEditChecks() = default;

std::vector<TFinding> TEditChecks::NewProblems(const TRestServerConfiguration& edited,
                                               bool allowEmpty) const {
    return FState->findings.NewProblems(edited, allowEmpty);
}

void TEditChecks::RefuseNewProblems(const TRestServerConfiguration& edited, const ParsedArgs& args,
                                    CommandContext& context, bool allowEmpty, bool dryRun) const {
    const std::vector<TFinding> problems = NewProblems(edited, allowEmpty);
    if (problems.empty()) {
        return;
    }
    for (const TFinding& f : problems) {
        context.err << FState->input << ": " << f.where << ": " << SeverityName(f.severity) << ": "
                    << f.message << "\n";
    }
    if (args.has(kForceOption.name)) {
        context.err << (dryRun ? "note: --force given: apply would write despite what `check` reports above, "
                                 "which the file did not have\n"
                               : "note: --force given: writing despite what `check` reports above, which the "
                                 "file did not have\n");
        return;
    }
    // One finding about an empty value is enough to mention --allow-empty.
    const bool empty = std::any_of(problems.begin(), problems.end(), IsEmptyValueFinding);
    throw EArgumentException(
        "The edit would bring in what `check` reports above, which the file did not have; nothing was "
        "written (" +
        std::string(empty ? "--allow-empty allows an empty user name or password; " : "") +
        "--force writes anyway)");
}

} // namespace velto::cli
