#include "cli/EditChecks.h"

#include "cli/FileInputOutput.h"
#include "cli/SecretInput.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <utility>

namespace velto::cli {

namespace {

using FindingKey = std::pair<std::string, std::string>; // where, code

FindingKey keyOf(const TFinding& finding) {
    return {finding.where, finding.code};
}

// What the SSL checks read of a configuration. Their findings can differ after an edit only when
// one of these did; otherwise they are not looked at at all, so most edits read no SSL file.
struct SslSettings {
    bool use;
    std::string rootCertFile;
    std::string certFile;
    std::string keyFile;
    SecretText keyPassword;

    static SslSettings of(const TRestServerConnectionSettings& s) {
        return {s.UseSSL(), s.RootCertFile(), s.CertFile(), s.KeyFile(), SecretText(s.SSLKeyPassword())};
    }
    bool sameAs(const TRestServerConnectionSettings& s) const {
        return use == s.UseSSL() && rootCertFile == s.RootCertFile() && certFile == s.CertFile() &&
               keyFile == s.KeyFile() && keyPassword.get() == s.SSLKeyPassword();
    }
};

bool empties(const TFinding& finding) {
    return finding.code == "empty-user-name" || finding.code == "empty-password";
}

} // namespace

struct TEditChecks::TState {
    std::string input;
    TSystemCheckEnvironment environment;
    SslSettings ssl;
    std::set<FindingKey> before;
};

TEditChecks::TEditChecks(const TRestServerConfiguration& loaded, const TLoadReport& report, std::string input)
    : FState(new TState{
          input, TSystemCheckEnvironment(input), SslSettings::of(loaded.ServerConnectionSettings()), {}}) {
    for (const TFinding& finding :
         CheckConfiguration(loaded, report, FState->environment, TSslFileChecks::Skip)) {
        FState->before.insert(keyOf(finding));
    }
}

TEditChecks::~TEditChecks() = default;

std::vector<TFinding> TEditChecks::NewProblems(const TRestServerConfiguration& edited,
                                               bool allowEmpty) const {
    std::set<FindingKey> before = FState->before;
    // The save writes corrected client modes as 0: nothing of the load's report is left.
    std::vector<TFinding> after = CheckConfiguration(edited, {}, FState->environment, TSslFileChecks::Skip);
    const SslSettings& ssl = FState->ssl;
    if (!ssl.sameAs(edited.ServerConnectionSettings())) {
        if (ssl.use) {
            // The SSL settings as loaded, in a configuration of their own.
            TRestServerConfiguration loaded;
            TRestServerConnectionSettings& s = loaded.ServerConnectionSettings();
            s.SetUseSSL(true);
            s.SetRootCertFile(ssl.rootCertFile);
            s.SetCertFile(ssl.certFile);
            s.SetKeyFile(ssl.keyFile);
            s.SetSSLKeyPassword(ssl.keyPassword.get());
            std::vector<TFinding> found;
            CheckSslFiles(loaded, FState->environment, found);
            for (const TFinding& finding : found) {
                before.insert(keyOf(finding));
            }
        }
        if (edited.ServerConnectionSettings().UseSSL()) {
            CheckSslFiles(edited, FState->environment, after);
        }
    }
    std::vector<TFinding> problems;
    for (TFinding& finding : after) {
        const bool blocks = finding.severity == TSeverity::Error || (!allowEmpty && empties(finding));
        if (blocks && !before.contains(keyOf(finding))) {
            problems.push_back(std::move(finding));
        }
    }
    return problems;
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
    const bool empty = std::any_of(problems.begin(), problems.end(), empties);
    throw EArgumentException(
        "The edit would bring in what `check` reports above, which the file did not have; nothing was "
        "written (" +
        std::string(empty ? "--allow-empty allows an empty user name or password; " : "") +
        "--force writes anyway)");
}

} // namespace velto::cli
