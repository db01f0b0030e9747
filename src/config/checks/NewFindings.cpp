/*
 * Tells the problems an edit brings in from those the loaded configuration had. The constructor
 * checks the loaded configuration without its SSL files and keeps the place and code of each
 * finding, along with a copy of the SSL settings. Compare checks the edited configuration and
 * looks each blocking finding up among those kept keys; the SSL files named by the loaded settings
 * are checked there, and only when the SSL settings differ.
 */
#include "config/checks/NewFindings.h"

#include "config/model/ConfigurationData.h"
#include "protection/SecretBuffer.h"

#include <set>
#include <string>
#include <utility>

namespace velto {

namespace {

using FindingKey = std::pair<std::string, std::string>; // where, code

// Message and severity are left out: a port changed from one out-of-range number to another keeps
// its place and code, so it counts as a problem the file had already.
FindingKey keyOf(const TFinding& finding) {
    return {finding.where, finding.code};
}

// What the SSL checks read of a configuration. Their findings can differ after an edit only when
// one of these did.
struct SslSettings {
    bool use;
    std::string rootCertFile;
    std::string certFile;
    std::string keyFile;
    SecretBuffer keyPassword;

    static SslSettings of(const TRestServerConnectionSettings& s) {
        const std::string& password = s.SSLKeyPassword();
        return {s.UseSSL(), s.RootCertFile(), s.CertFile(), s.KeyFile(),
                SecretBuffer(password.begin(), password.end())};
    }
    // Compares settings, not file contents: a certificate replaced on disk under the same path
    // counts as unchanged.
    bool sameAs(const TRestServerConnectionSettings& s) const {
        return use == s.UseSSL() && rootCertFile == s.RootCertFile() && certFile == s.CertFile() &&
               keyFile == s.KeyFile() && AsText(keyPassword) == s.SSLKeyPassword();
    }
};

} // namespace

bool IsEmptyValueFinding(const TFinding& finding) {
    return finding.code == "empty-user-name" || finding.code == "empty-password";
}

struct TNewFindings::TState {
    std::unique_ptr<const TCheckEnvironment> environment;
    SslSettings ssl;
    std::set<FindingKey> before;
};

TNewFindings::TNewFindings(const TRestServerConfiguration& loaded, const TLoadReport& report,
                           std::unique_ptr<const TCheckEnvironment> environment)
    : FState(new TState{std::move(environment), SslSettings::of(loaded.ServerConnectionSettings()), {}}) {
    // The environment was moved into FState by the initializer, so the parameter is null here.
    for (const TFinding& finding :
         CheckConfiguration(loaded, report, *FState->environment, TSslFileChecks::Skip)) {
        FState->before.insert(keyOf(finding));
    }
}

// Defined here because unique_ptr needs the complete TState to delete it.
TNewFindings::~TNewFindings() = default;

TComparedFindings TNewFindings::Compare(const TRestServerConfiguration& edited, bool allowEmpty,
                                        TSslFileChecks sslFiles) const {
    const TCheckEnvironment& environment = *FState->environment;
    // A copy, because the keys added below belong to this call's comparison and FState has to stay
    // as loaded for the next.
    std::set<FindingKey> before = FState->before;
    // The save writes corrected client modes as 0: nothing of the load's report is left.
    std::vector<TFinding> after = CheckConfiguration(edited, {}, environment, TSslFileChecks::Skip);
    TComparedFindings result;
    const SslSettings& ssl = FState->ssl;
    const bool sslChanged = !ssl.sameAs(edited.ServerConnectionSettings());
    if (sslChanged) {
        // With SSL off in the loaded settings, no SSL finding joins the earlier ones, so errors
        // that come with newly enabled SSL count as added.
        if (ssl.use) {
            // The SSL settings as loaded, in a configuration of their own.
            TRestServerConfiguration loaded;
            TRestServerConnectionSettings& s = loaded.ServerConnectionSettings();
            s.SetUseSSL(true);
            s.SetRootCertFile(ssl.rootCertFile);
            s.SetCertFile(ssl.certFile);
            s.SetKeyFile(ssl.keyFile);
            s.SetSSLKeyPassword(std::string(AsText(ssl.keyPassword)));
            std::vector<TFinding> found;
            CheckSslFiles(loaded, environment, found);
            for (const TFinding& finding : found) {
                before.insert(keyOf(finding));
            }
        }
        if (edited.ServerConnectionSettings().UseSSL()) {
            CheckSslFiles(edited, environment, after);
        }
    }
    std::vector<TFinding> unchangedSsl;
    if (!sslChanged && sslFiles == TSslFileChecks::Run && edited.ServerConnectionSettings().UseSSL()) {
        // The files are as the loaded settings named them: what they show, the edit did not bring.
        CheckSslFiles(edited, environment, unchangedSsl);
    }
    for (TFinding& finding : after) {
        const bool blocks =
            finding.severity == TSeverity::Error || (!allowEmpty && IsEmptyValueFinding(finding));
        if (blocks && !before.contains(keyOf(finding))) {
            result.added.push_back(std::move(finding));
        } else {
            result.kept.push_back(std::move(finding));
        }
    }
    // These skip the lookup above: their keys are not in `before`, so an expired certificate would
    // wrongly come out as added.
    for (TFinding& finding : unchangedSsl) {
        result.kept.push_back(std::move(finding));
    }
    return result;
}

std::vector<TFinding> TNewFindings::NewProblems(const TRestServerConfiguration& edited,
                                                bool allowEmpty) const {
    return Compare(edited, allowEmpty, TSslFileChecks::Skip).added;
}

} // namespace velto
