#pragma once

// The checks of `check` around an edit: taken of the file as it was loaded and again of the
// edited configuration before it is saved. An edit may not bring in an error the file did not
// have; one the file had already does not stop it (a password can still be rotated in a file
// whose certificate has expired).

#include "cli/Cli.h"
#include "config/checks/ConfigChecks.h"

#include <memory>
#include <string>
#include <vector>

namespace velto {
class TRestServerConfiguration;
struct TLoadReport;
} // namespace velto

namespace velto::cli {

class TEditChecks {
public:
    // `input` is the file as the command named it: its owner and folder are what the checks
    // look at, wherever the result goes.
    TEditChecks(const TRestServerConfiguration& loaded, const TLoadReport& report, std::string input);
    ~TEditChecks();
    TEditChecks(const TEditChecks&) = delete;
    TEditChecks& operator=(const TEditChecks&) = delete;

    // What the edited configuration has and the loaded file had not (matched by place and code)
    // that keeps it from being saved: errors, and an empty user name or password unless empty
    // values are allowed.
    std::vector<TFinding> NewProblems(const TRestServerConfiguration& edited, bool allowEmpty) const;

    // NewProblems, listed on stderr as `check` prints findings; then, unless --force is given,
    // EArgumentException: nothing is to be written. `allowEmpty` comes from --allow-empty;
    // `dryRun` (apply --check) says that nothing would be written in any case.
    void RefuseNewProblems(const TRestServerConfiguration& edited, const ParsedArgs& args,
                           CommandContext& context, bool allowEmpty = false, bool dryRun = false) const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace velto::cli
