/*
 * Implements the two read-only commands that examine configuration files. Both install the keys
 * first, because loading needs them for protected values, and without a key file they load with
 * those values skipped and say so. One turns problems, failed loads included, into findings; the
 * other loads two files and lists their differences. Each prints text or, with --json, an array,
 * and its exit code tells a script the outcome.
 */
#include "cli/CheckCommands.h"

#include "cli/FileInputOutput.h"
#include "cli/JsonFields.h"
#include "cli/SecretInput.h"
#include "config/checks/ConfigChecks.h"
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigurationData.h"
#include "config/model/ValueLocation.h"
#include "protection/Errors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>

namespace velto::cli {

namespace {

constexpr OptionDefinition kJsonOption{"--json", false};
// Used both for parsing and in the command definitions, so options given before the command name
// are known by the same list.
constexpr OptionDefinition kCheckOptions[] = {kJsonOption, kKeysOption};

const char* const kNoKeysNote = "no key file found, so the protected values were not read";

// The findings of one file: the load's, or the checks' of what it loaded.
std::vector<TFinding> findingsOf(const std::string& path, const ParsedArgs& args) {
    std::vector<TFinding> findings;
    TLoadOptions options;
    try {
        if (!InstallKeysIfFound(args)) {
            // The other fields can still be checked, so a missing key file is only a warning and
            // the load goes on.
            options.protectedValues = TProtectedValues::Skip;
            findings.push_back(
                {"file", TSeverity::Warning, "protected-values-not-checked",
                 std::string(kNoKeysNote) + " or checked (legacy values, the SSL key password)"});
        }
    } catch (const EKeyFileError& e) {
        // A key file that was found but can't be used is an error, and the configuration is not
        // loaded at all.
        findings.push_back({"file", TSeverity::Error, "key-file-unusable", e.what()});
        return findings;
    }
    TRestServerConfiguration configuration;
    TLoadReport report;
    try {
        report = LoadFile(configuration, path, options);
    } catch (const std::exception& e) {
        // Some load errors also carry the place of the value; the finding then names that field
        // instead of the whole file.
        const auto* located = dynamic_cast<const ELocatedValue*>(&e);
        findings.push_back({located != nullptr ? located->Location().FieldPath() : "file", TSeverity::Error,
                            "load-failed", e.what()});
        // What a failed load left behind is not checked, since its findings could be mere
        // consequences of the failure.
        return findings;
    }
    std::vector<TFinding> checked = CheckConfiguration(configuration, report, TSystemCheckEnvironment(path));
    // Appended, so a warning about missing keys stays ahead of what the checks found.
    findings.insert(findings.end(), std::make_move_iterator(checked.begin()),
                    std::make_move_iterator(checked.end()));
    return findings;
}

int check(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kCheckOptions, 1, 1);
    const std::string& path = args.positionals[0];
    const std::vector<TFinding> findings = findingsOf(path, args);
    if (args.has(kJsonOption.name)) {
        // Stays an empty array when there are no findings, so the output is valid JSON in that
        // case too.
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (const TFinding& f : findings) {
            json.push_back({{"where", f.where},
                            {"severity", SeverityName(f.severity)},
                            {"code", f.code},
                            {"message", f.message}});
        }
        // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them.
        context.out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        for (const TFinding& f : findings) {
            context.out << path << ": " << f.where << ": " << SeverityName(f.severity) << ": " << f.message
                        << "\n";
        }
    }
    const bool errors = std::any_of(findings.begin(), findings.end(),
                                    [](const TFinding& f) { return f.severity == TSeverity::Error; });
    return errors ? 1 : 0;
}

nlohmann::ordered_json changeJson(const TFieldChange& change) {
    nlohmann::ordered_json json{{"where", change.where}};
    // An entry that was added or removed is given by its name alone; old and new values belong to
    // changed fields.
    switch (change.kind) {
    case TFieldChange::Kind::Added:
    case TFieldChange::Kind::Removed:
        json["change"] = change.kind == TFieldChange::Kind::Added ? "added" : "removed";
        json["name"] = change.entryName;
        break;
    case TFieldChange::Kind::Changed:
        json["change"] = "changed";
        // A protected value that changed says only that.
        if (change.before && change.after) {
            json["old"] = FieldValueToJson(*change.before);
            json["new"] = FieldValueToJson(*change.after);
        }
        // Independent of the values above: it can stand beside old and new or without them.
        if (change.storedText) {
            json["storedTextDiffers"] = true;
        }
    }
    return json;
}

int diff(CommandContext& context) {
    // Parsed outside the try block, so a usage error reaches RunCommandLine as such and keeps its
    // usage text.
    const ParsedArgs args = ParseArgs(context.args, kCheckOptions, 2, 2);
    std::vector<TFieldChange> changes;
    bool keys = true;
    // Like diff(1): 0 equal, 1 different, 2 trouble.
    try {
        keys = InstallKeysIfFound(args);
        TLoadOptions options;
        if (!keys) {
            // The same options serve both files, so protected values are skipped on both sides or
            // on neither.
            options.protectedValues = TProtectedValues::Skip;
        }
        TRestServerConfiguration before, after;
        LoadFile(before, args.positionals[0], options);
        LoadFile(after, args.positionals[1], options);
        changes = CompareConfigurations(before, after);
    } catch (const std::exception& e) {
        // Left alone, these errors would end with exit code 1, which here means that the files
        // differ.
        throw ExitError(2, e.what());
    }
    if (args.has(kJsonOption.name)) {
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (const TFieldChange& change : changes) {
            json.push_back(changeJson(change));
        }
        context.out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        for (const TFieldChange& change : changes) {
            context.out << ChangeText(change) << "\n";
        }
    }
    if (!keys) {
        // Goes to stderr, so JSON on stdout stays parseable.
        context.err << "note: no key file found, so the protected values were compared by the texts the "
                       "files store: equal values under other keys or in another version differ too\n";
    }
    return changes.empty() ? 0 : 1;
}

} // namespace

// The last value says that a failure is not reported as JSON on stdout, even when --json was
// given.
constinit const Command kCheckCommand{
    "check",
    "FILE [--json] [--keys FILE]",
    "report what would break the service (exit 1 on an error; warnings alone exit 0)",
    check,
    kCheckOptions,
    false};
constinit const Command kDiffCommand{
    "diff",
    "A B [--json] [--keys FILE]",
    "compare two files field by field (exit 0 equal, 1 different, 2 trouble)",
    diff,
    kCheckOptions,
    false};

} // namespace velto::cli
