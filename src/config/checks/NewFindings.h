#pragma once

// The checks of `check` around an edit: taken of a configuration as it was loaded and again of
// the edited one before it is saved. An edit may not bring in an error the file did not have; one
// the file had already does not stop it (a password can still be rotated in a file whose
// certificate has expired, and a copy edited away from the service's host must not nag).

#include "config/checks/ConfigChecks.h"

#include <memory>
#include <vector>

namespace velto {

class TRestServerConfiguration;
struct TLoadReport;

// The findings of an edited configuration, split by what the loaded one had.
struct TComparedFindings {
    // What the edit brings in (matched by place and code) that keeps it from being saved: errors,
    // and an empty user name or password unless empty values are allowed.
    std::vector<TFinding> added;
    // Everything else: warnings, and errors the loaded configuration had already.
    std::vector<TFinding> kept;
};

class TNewFindings {
public:
    // `environment` looks at the files around the configuration's file.
    TNewFindings(const TRestServerConfiguration& loaded, const TLoadReport& report,
                 std::unique_ptr<const TCheckEnvironment> environment);
    ~TNewFindings();
    TNewFindings(const TNewFindings&) = delete;
    TNewFindings& operator=(const TNewFindings&) = delete;

    // With TSslFileChecks::Skip the SSL files are looked at only when the SSL settings differ from
    // the loaded ones (most edits read no file then); with Run they are always looked at, and when
    // the settings are the loaded ones their findings are kept ones: the edit did not bring them.
    TComparedFindings Compare(const TRestServerConfiguration& edited, bool allowEmpty,
                              TSslFileChecks sslFiles = TSslFileChecks::Skip) const;

    // Compare's added findings.
    std::vector<TFinding> NewProblems(const TRestServerConfiguration& edited, bool allowEmpty) const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// The findings that an empty value gives (a user name, a password), which a caller may allow.
bool IsEmptyValueFinding(const TFinding& finding);

} // namespace velto
