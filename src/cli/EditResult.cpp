/*
 * Turns the outcome of an editing command into JSON for scripts and gives its failures stable
 * codes. WriteEditResult prints a success with its changes, findings and backup, while
 * WriteErrorJson prints a failure as a code and a message. The functions that refuse an edit
 * rethrow a plain refusal as ECodedError, whose code ErrorCode reads back and whose findings
 * WriteErrorJson adds. Both writers list findings through DescribeFindings, so a finding has the
 * same form in either result.
 */
#include "cli/EditResult.h"

#include "cli/EditChecks.h"
#include "cli/FileInputOutput.h"
#include "cli/JsonFields.h"
#include "cli/JsonWriter.h"
#include "config/files/SafeFile.h"

#include <ostream>

namespace velto::cli {

namespace {

// The keys depend on the kind of change: an added or removed entry carries its name, a changed
// field its old and new value, and a note appears only when there is one. Readers of the JSON must
// not count on "old" and "new" beside every "changed".
void describeChange(const TFieldChange& change, JsonEvents& json) {
    json.beginObject();
    json.key("where");
    json.text(change.where);
    json.key("change");
    switch (change.kind) {
    case TFieldChange::Kind::Added:
    case TFieldChange::Kind::Removed:
        json.text(change.kind == TFieldChange::Kind::Added ? "added" : "removed");
        json.key("name");
        json.text(change.entryName);
        break;
    case TFieldChange::Kind::Changed:
        json.text("changed");
        // A protected value has neither: only that it changed.
        if (change.before && change.after) {
            json.key("old");
            DescribeFieldValue(*change.before, json);
            json.key("new");
            DescribeFieldValue(*change.after, json);
        }
        break;
    }
    if (!change.note.empty()) {
        json.key("note");
        json.text(change.note);
    }
    json.endObject();
}

} // namespace

void DescribeFindings(const std::vector<TFinding>& findings, JsonEvents& json) {
    json.beginArray();
    for (const TFinding& f : findings) {
        json.beginObject();
        json.key("where");
        json.text(f.where);
        json.key("severity");
        json.text(SeverityName(f.severity));
        json.key("code");
        json.text(f.code);
        json.key("message");
        json.text(f.message);
        json.endObject();
    }
    json.endArray();
}

// The top-level keys appear in every result, so scripts need not test for them: with nothing to
// tell, the lists are [] and the backup is null.
void WriteEditResult(std::ostream& out, const TEditResult& result) {
    JsonWriter json(out);
    json.beginObject();
    json.key("file");
    json.text(result.file);
    json.key("changed");
    json.boolean(result.changed);
    json.key("written");
    json.boolean(result.written);
    json.key("changes");
    json.beginArray();
    for (const TFieldChange& change : result.changes) {
        describeChange(change, json);
    }
    json.endArray();
    json.key("findings");
    DescribeFindings(result.findings, json);
    json.key("backup");
    if (result.backup) {
        json.text(*result.backup);
    } else {
        json.null();
    }
    json.endObject();
    json.finish();
    out << '\n';
}

// Goes from the particular to the general: a code carried by the exception wins, then its C++
// type, then the name that kind() gives. What none of these knows ends as "failed".
std::string ErrorCode(const std::exception& error) {
    // Has to precede the table: kind() of such an error is "ECodedError", which has no row there,
    // so its own code would be lost.
    if (const auto* coded = dynamic_cast<const ECodedError*>(&error)) {
        return coded->Code();
    }
    if (dynamic_cast<const UsageError*>(&error) != nullptr) {
        return "usage";
    }
    if (dynamic_cast<const EFileChanged*>(&error) != nullptr) {
        return "file-changed";
    }
    if (dynamic_cast<const EReadOnlyFile*>(&error) != nullptr) {
        return "read-only";
    }
    if (dynamic_cast<const EFileLocked*>(&error) != nullptr) {
        return "locked";
    }
    // The most particular kinds come first: the ones above are input-output errors too.
    static const std::pair<std::string_view, const char*> kKinds[] = {
        {"EInOutError", "io"},
        {"EKeyFileError", "keys"},
        {"EXmlError", "not-well-formed"},
        {"EConvertError", "invalid-value"},
        {"EInvalidArgument", "invalid-value"},
        {"EVariantTypeCastError", "invalid-file"},
        {"EEncodingError", "encoding"},
        {"EListError", "duplicate-id"},
        {"EArgumentException", "invalid-argument"},
    };
    if (const auto* known = dynamic_cast<const Exception*>(&error)) {
        // Compares whole names and not inheritance, so a subclass with a kind() of its own needs a
        // row of its own.
        for (const auto& [kind, code] : kKinds) {
            if (known->kind() == kind) {
                return code;
            }
        }
    }
    return "failed";
}

void WriteErrorJson(std::ostream& out, const std::exception& error) {
    JsonWriter json(out);
    json.beginObject();
    json.key("error");
    json.beginObject();
    json.key("code");
    json.text(ErrorCode(error));
    json.key("message");
    json.text(error.what());
    // The key is left out when there are no findings, as for a refusal of unreadable legacy
    // values, which passes none.
    if (const auto* coded = dynamic_cast<const ECodedError*>(&error); coded && !coded->Findings().empty()) {
        json.key("findings");
        DescribeFindings(coded->Findings(), json);
    }
    json.endObject();
    json.endObject();
    json.finish();
    out << '\n';
}

// The problems are gathered first because only the message of the inner refusal is used; the list
// has to come from here to reach the JSON.
std::vector<TFinding> RefuseNewProblems(const TEditChecks& checks, const TRestServerConfiguration& edited,
                                        const ParsedArgs& args, CommandContext& context, bool allowEmpty,
                                        bool dryRun) {
    std::vector<TFinding> problems = checks.NewProblems(edited, allowEmpty);
    if (problems.empty()) {
        return problems;
    }
    try {
        checks.RefuseNewProblems(edited, args, context, allowEmpty, dryRun);
    } catch (const EArgumentException& e) {
        // Moving the list is fine because the throw leaves the function; the return below runs
        // only when nothing was thrown, with the list whole.
        throw ECodedError("new-problems", e.what(), std::move(problems));
    }
    return problems;
}

// Keeps the message word for word and changes only the type, so that ErrorCode can give this
// refusal a code of its own.
void RefuseUnreadableValues(const TRestServerConfiguration& configuration, const ParsedArgs& args) {
    try {
        RefuseUnreadableLegacyValues(configuration, args.has(kForceOption.name));
    } catch (const EArgumentException& e) {
        throw ECodedError("unreadable-legacy-values", e.what());
    }
}

bool JsonResultWanted(const ParsedArgs& args) {
    if (!args.has(kJsonResultOption.name)) {
        return false;
    }
    // A missing --output does not equal "-", so only an explicit dash is refused.
    if (args.value(kOutputOption.name) == "-") {
        throw UsageError("--json prints the result on stdout; it takes no --output -");
    }
    return true;
}

} // namespace velto::cli
