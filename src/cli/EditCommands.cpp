/*
 * Carries out the commands that change a configuration file: `set`, `add-entry`, `remove-entry`
 * and `apply`. Each one parses its arguments, installs the keys, takes the lock, loads the file
 * and builds the checks from the loaded state before it edits. Corrections made by the load open
 * the list of changes, and the command's own edits follow. finishEdit then refuses new problems,
 * makes the backup, saves and reports. `apply --check` takes no lock and ends with a report of its
 * own instead of a save.
 */
#include "cli/EditCommands.h"

#include "cli/DesiredDocument.h"
#include "cli/DesiredJson.h"
#include "cli/EditChecks.h"
#include "cli/EditResult.h"
#include "cli/FileInputOutput.h"
#include "cli/JsonFields.h"
#include "cli/SecretInput.h"
#include "config/files/SafeFile.h"
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "platform/Files.h"
#include "protection/Errors.h"

#include <botan/mem_ops.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <iterator>
#include <ostream>

namespace velto::cli {

namespace {

// The second member tells whether the option takes a value: --allow-empty is a bare switch, while
// --value-file is followed by a path.
constexpr OptionDefinition kAllowEmptyOption{"--allow-empty", false};
constexpr OptionDefinition kSetOptions[] = {{"--value-file", true}, kAllowEmptyOption, kOutputOption,
                                            kForceOption,           kWaitOption,       kBackupsOption,
                                            kJsonResultOption,      kKeysOption};
// The table doesn't say which options are required; addEntry itself insists on --id, --name and
// --database-id.
constexpr OptionDefinition kAddEntryOptions[] = {{"--id", true},
                                                 {"--name", true},
                                                 {"--database-id", true},
                                                 {"--client-mode", true},
                                                 {"--credentials-file", true},
                                                 kAllowEmptyOption,
                                                 kOutputOption,
                                                 kForceOption,
                                                 kWaitOption,
                                                 kBackupsOption,
                                                 kJsonResultOption,
                                                 kKeysOption};
// No --allow-empty here, since a removal sets no value.
constexpr OptionDefinition kRemoveEntryOptions[] = {kOutputOption,  kForceOption,      kWaitOption,
                                                    kBackupsOption, kJsonResultOption, kKeysOption};
constexpr OptionDefinition kApplyOptions[] = {{"--check", false}, kAllowEmptyOption, kOutputOption,
                                              kForceOption,       kWaitOption,       kBackupsOption,
                                              kJsonResultOption,  kKeysOption};

// Saves the changed configuration where --output says and reports. With no change and no other
// output, nothing is written at all; an edit that brings in an error is not written unless forced.
// With --json the report is the result object alone.
int finishEdit(CommandContext& context, TRestServerConfiguration& configuration,
               const std::vector<TFieldChange>& changes, const std::string& input, const ParsedArgs& args,
               const EditLock& lock, const TEditChecks& checks) {
    const std::string output = args.value(kOutputOption.name).value_or(input);
    const bool json = JsonResultWanted(args);
    // A stream without a buffer drops what is written to it, so the report lines below need no
    // test for --json.
    std::ostream quiet(nullptr);
    std::ostream& report = json ? quiet : ReportStream(output, context);
    TEditResult result{output};
    // Without changes a save still makes sense when --output names another place: the result is
    // then a copy. The two names are compared as given, not resolved to files.
    if (changes.empty() && output == input) {
        report << "Nothing to change in " << OutputName(input) << "; nothing written\n";
        if (json) {
            WriteEditResult(context.out, result);
        }
        return 0;
    }
    // Both refusals come before the backup and the save, so an edit stopped here has made no
    // backup and saved nothing.
    RefuseUnreadableValues(configuration, args);
    result.findings =
        RefuseNewProblems(checks, configuration, args, context, args.has(kAllowEmptyOption.name));
    // Has to run before SaveTo, which replaces the content that the backup is to keep.
    const std::optional<std::string> backup = BackupBeforeSave(output, args);
    const TSaveResult saved = SaveTo(configuration, output, context, lock);
    for (const TFieldChange& change : changes) {
        report << ChangeText(change) << "\n";
    }
    // SaveTo may find nothing to write even though changes were listed above, so the closing line
    // follows its answer and not the length of the list.
    if (saved == TSaveResult::Unchanged) {
        report << "Nothing to change in " << OutputName(output) << "; nothing written\n";
    } else {
        report << "Wrote " << OutputName(output) << " (" << changes.size()
               << (changes.size() == 1 ? " change" : " changes") << ")\n";
    }
    if (json) {
        result.changed = result.written = saved == TSaveResult::Written;
        result.changes = changes;
        // The backup is named in the result only if the file was written; after an unchanged save
        // the field keeps its default.
        if (result.written) {
            result.backup = backup;
        }
        WriteEditResult(context.out, result);
    }
    return 0;
}

// A whole number from the command line.
std::int32_t numberArgument(std::string_view option, std::string_view text) {
    std::int32_t value = 0;
    // from_chars stops at the first character that doesn't fit, so the end is compared too: "12x"
    // parses as 12 but ends at the x and is refused. A leading space or plus sign is refused as
    // well, and 2147483648 fails as out of range; "-5" is accepted.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(std::string(option) + " takes a whole number, not \"" + std::string(text) + "\"");
    }
    return value;
}

TFieldPath fieldArgument(const std::string& text) {
    try {
        TFieldPath field = ParseFieldPath(text);
        // A path such as dbConnections[3] parses but picks no field, which leaves both pointers
        // null; the message then suggests dbConnections[3].password.
        if (field.server == nullptr && field.entry == nullptr) {
            throw UsageError("\"" + text + "\" names an entry; name one of its fields, as in " + text +
                             ".password");
        }
        return field;
    } catch (const EArgumentException& e) {
        // A path that can't be parsed is a mistake in the command line, so it is reported as a
        // usage error with the same text.
        throw UsageError(e.what());
    }
}

int setField(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kSetOptions, 2, 3);
    JsonResultWanted(args);
    const std::string& input = args.positionals[0];
    const TFieldPath field = fieldArgument(args.positionals[1]);
    const std::string where = field.Text();
    const std::optional<std::string> valueFile = args.value("--value-file");
    const bool inArgument = args.positionals.size() == 3;
    if (inArgument && field.Kind() == TFieldKind::Protected) {
        throw UsageError(where +
                         " is protected: its value is read from stdin or --value-file, never from the "
                         "command line, where other users and the shell's history can see it");
    }
    if (inArgument && valueFile) {
        throw UsageError("give the value either as an argument or with --value-file");
    }
    // The keys come first because both the test for an encrypted text and the load below work with
    // them.
    InstallKeysFromOptions(args);
    // The value comes from the argument, the file or stdin, in that order. Protected fields can't
    // reach the first branch, since they were refused above when given as an argument.
    const SecretText text = inArgument  ? SecretText(args.positionals[2])
                            : valueFile ? OneLine(ReadSecretFile(*valueFile))
                                        : ReadSecret(context, "New value of " + where + ": ",
                                                     args.has(kAllowEmptyOption.name), TSecretInput::OneLine);
    // Tested here for the file alone: ReadSecret is told about --allow-empty itself, and an empty
    // argument such as "" goes on to ReadFieldText.
    if (valueFile && text.get().empty() && !args.has(kAllowEmptyOption.name)) {
        throw EArgumentException("No value given: \"" + *valueFile +
                                 "\" is empty (give --allow-empty to use an empty value)");
    }
    // Other fields are stored as given and may hold any text, so the test is limited to protected
    // ones.
    if (field.Kind() == TFieldKind::Protected && LooksLikeEncryptedValueText(text.get())) {
        throw EArgumentException(EncryptedValueTextMessage(where));
    }

    // Taken after the value is read, so a prompt left open holds no lock, and before the load, so
    // that the state being edited is the one that the save replaces.
    const EditLock lock(input, args, context);
    TRestServerConfiguration configuration;
    const TLoadReport loaded = LoadFile(configuration, input);
    const TEditChecks checks(configuration, loaded, input);
    // A client mode that the load corrected is a change of the file as well.
    std::vector<TFieldChange> changes = CorrectionChanges(loaded);
    // An empty result means there is nothing to list. If the load corrected nothing either,
    // finishEdit gets an empty list and leaves the file alone.
    if (auto change = SetField(configuration, field, ReadFieldText(field.Kind(), text.get(), where))) {
        changes.push_back(std::move(*change));
    }
    return finishEdit(context, configuration, changes, input, args, lock, checks);
}

// The user name and the password, one a line.
std::pair<SecretText, SecretText> credentials(CommandContext& context, const ParsedArgs& args) {
    // At a terminal the two values are asked for one by one without echo. A pipe or
    // --credentials-file gives them as one text, which is split below.
    if (!args.value("--credentials-file") && context.stdinIsTerminal) {
        SecretText user(PromptWithoutEcho(context, "User name: "));
        return {std::move(user),
                ReadSecret(context, "Password: ", args.has(kAllowEmptyOption.name), TSecretInput::OneLine)};
    }
    const SecretText text = args.value("--credentials-file")
                                ? ReadSecretFile(*args.value("--credentials-file"))
                                : ReadSecretInput(context.in);
    const std::size_t lineEnd = text.get().find('\n');
    if (lineEnd == std::string::npos) {
        throw EArgumentException("Expected two lines, the user name and then the password");
    }
    std::size_t userEnd = lineEnd;
    // Drops the carriage return of a Windows line end: for "anna\r\npw" lineEnd is 5 and userEnd
    // becomes 4, which leaves "anna". The test for zero keeps an empty first line from reading
    // before the text.
    if (userEnd > 0 && text.get()[userEnd - 1] == '\r') {
        --userEnd;
    }
    SecretText user(text.get().substr(0, userEnd));
    SecretText password(text.get().substr(lineEnd + 1));
    // The password is everything after the first line break, so a further break would become part
    // of it: "anna\npw\nx" leaves "pw\nx" and is refused.
    if (password.get().find('\n') != std::string::npos) {
        throw EArgumentException(
            "Expected two lines, the user name and then the password, and nothing after them");
    }
    if ((user.get().empty() || password.get().empty()) && !args.has(kAllowEmptyOption.name)) {
        throw EArgumentException("The user name or the password is empty (give --allow-empty to allow that)");
    }
    return {std::move(user), std::move(password)};
}

int addEntry(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kAddEntryOptions, 1, 1);
    JsonResultWanted(args);
    const std::string& input = args.positionals[0];
    // An entry without a database ID is one the service can't use.
    if (!args.value("--id") || !args.value("--name") || !args.value("--database-id")) {
        throw UsageError("--id, --name and --database-id are needed");
    }
    // The numbers and the client mode are read before the lock and the load, so a mistyped option
    // fails without the file being opened or credentials being asked for.
    const std::int32_t id = numberArgument("--id", *args.value("--id"));
    auto entry = std::make_unique<TDbConnectionSettings>(id, *args.value("--name"));
    entry->SetDatabaseID(numberArgument("--database-id", *args.value("--database-id")));
    if (const auto mode = args.value("--client-mode")) {
        // Goes through the field table's own setter and ReadFieldText, so the option accepts what
        // `set` accepts for clientMode. The lookup result is used unchecked: the table must keep a
        // field of this name.
        FindEntryField("clientMode")
            ->set(*entry, ReadFieldText(TFieldKind::ClientMode, *mode, "--client-mode"));
    }
    InstallKeysFromOptions(args);
    // Held while the credentials are asked for: the file must not change under the prompt.
    const EditLock lock(input, args, context);
    TRestServerConfiguration configuration;
    const TLoadReport loaded = LoadFile(configuration, input);
    const TEditChecks checks(configuration, loaded, input);
    std::vector<TFieldChange> changes = CorrectionChanges(loaded);
    // Refused before the credentials are asked for.
    CheckNewEntryId(configuration, id);
    auto [user, password] = credentials(context, args);
    // Pairs of pointers, so that the loop doesn't copy the secrets. The names complete the field
    // path in the message, which tells the user which of the two values was refused.
    for (const auto& [value, name] : {std::pair(&user, "userName"), std::pair(&password, "password")}) {
        if (LooksLikeEncryptedValueText(value->get())) {
            throw EArgumentException(EncryptedValueTextMessage(EntryFieldPath(id, name)));
        }
    }
    entry->SetUserName(user.get());
    entry->SetPassword(password.get());
    // Values typed now, not decoded from a legacy file.
    entry->SetVersion(std::max(configuration.Version(), 3));
    // Hands the entry over to the configuration; `entry` is null afterwards, so its values have to
    // be set before this line.
    changes.push_back(AddEntry(configuration, std::move(entry)));
    return finishEdit(context, configuration, changes, input, args, lock, checks);
}

int removeEntry(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kRemoveEntryOptions, 2, 2);
    JsonResultWanted(args);
    const std::string& input = args.positionals[0];
    const std::int32_t id = numberArgument("ID", args.positionals[1]);
    InstallKeysFromOptions(args);
    const EditLock lock(input, args, context);
    TRestServerConfiguration configuration;
    const TLoadReport loaded = LoadFile(configuration, input);
    const TEditChecks checks(configuration, loaded, input);
    std::vector<TFieldChange> changes = CorrectionChanges(loaded);
    // Unlike applyEntry, this doesn't ask first whether the entry exists; an unknown ID is left to
    // RemoveEntry. When it returns, the list holds at least this change, so finishEdit goes on to
    // the save.
    changes.push_back(RemoveEntry(configuration, id));
    return finishEdit(context, configuration, changes, input, args, lock, checks);
}

// --- apply ---------------------------------------------------------------------------------------

int apply(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kApplyOptions, 2, 2);
    const bool json = JsonResultWanted(args);
    const std::string& input = args.positionals[0];
    const std::string& documentPath = args.positionals[1];
    if (args.has("--check") && args.has(kOutputOption.name)) {
        throw UsageError("--check writes nothing; it takes no --output");
    }
    const std::string documentName = documentPath == "-" ? "stdin" : "\"" + documentPath + "\"";
    // Lives outside the reader so that a document refused halfway is still scrubbed when this
    // object goes. It has to last until ApplyDocument has run.
    ScrubbedJson desired;
    {
        // Read before the lock is taken, so a slow pipe on stdin doesn't keep others from the
        // file. The raw text goes at the end of this block, once it has been parsed.
        const SecretText text(documentPath == "-" ? ReadInputValue(context.in)
                                                  : ReadRegularFile(platform::PathFromUtf8(documentPath)));
        ReadDesiredJson(text.get(), documentName, desired);
    }
    InstallKeysFromOptions(args);
    std::optional<EditLock> lock;
    // --check writes nothing and takes no lock; the empty optional also marks that mode further
    // down.
    if (!args.has("--check")) {
        lock.emplace(input, args, context);
    }
    TRestServerConfiguration configuration;
    const TLoadReport loaded = LoadFile(configuration, input);
    const TEditChecks checks(configuration, loaded, input);
    std::vector<TFieldChange> changes = CorrectionChanges(loaded);
    // The whole document is applied before the first change is moved over. If it throws, the
    // half-edited configuration is local to this function and is dropped unsaved.
    for (TFieldChange& change : ApplyDocument(configuration, desired.get())) {
        changes.push_back(std::move(change));
    }
    if (lock) {
        return finishEdit(context, configuration, changes, input, args, *lock, checks);
    }
    TEditResult result{input};
    if (changes.empty()) {
        if (json) {
            WriteEditResult(context.out, result);
        } else {
            context.out << "\"" << input << "\" matches " << documentName << "\n";
        }
        return 0;
    }
    // Printed before the checks run, so the changes can be read even when the edit is then
    // refused.
    if (!json) {
        for (const TFieldChange& change : changes) {
            context.out << ChangeText(change) << "\n";
        }
    }
    // What apply itself would refuse fails the check too, so a pipeline stops before the apply.
    result.findings =
        RefuseNewProblems(checks, configuration, args, context, args.has(kAllowEmptyOption.name), true);
    if (json) {
        result.changed = true;
        // The list can be moved away because the branch that counts it is the other one.
        result.changes = std::move(changes);
        WriteEditResult(context.out, result);
    } else {
        context.out << "\"" << input << "\" would change (" << changes.size()
                    << (changes.size() == 1 ? " change" : " changes") << "); nothing written\n";
    }
    // A code of its own lets a script tell "would change" from the 0 returned above for a file
    // that already matches.
    return kWouldChangeExitCode;
}

} // namespace

// ParseArgs goes by the option table, while the usage text here is written by hand; an option
// added to one has to be added to the other. The same holds for the commands below.
constinit const Command kSetCommand{
    "set",
    "FILE FIELD [VALUE] [--value-file F] [--allow-empty] [--output OUT|-] [--force] [--wait S] [--backups N] "
    "[--json] [--keys FILE]",
    "set one field, as `show` names it (connectionSettings.port, dbConnections[ID].password)",
    setField,
    kSetOptions,
    true};
constinit const Command kAddEntryCommand{
    "add-entry",
    "FILE --id N --name NAME --database-id N [--client-mode 0|1] [--credentials-file F] [--allow-empty] "
    "[--output OUT|-] [--force] [--wait S] [--backups N] [--json] [--keys FILE]",
    "add an entry; its user name and password are read as two lines from stdin or the file",
    addEntry,
    kAddEntryOptions,
    true};
constinit const Command kRemoveEntryCommand{
    "remove-entry",
    "FILE ID [--output OUT|-] [--force] [--wait S] [--backups N] [--json] [--keys FILE]",
    "remove the entry with the ID",
    removeEntry,
    kRemoveEntryOptions,
    true};
// The help text spells out exit code 3, so it has to be changed together with
// kWouldChangeExitCode, which apply returns.
constinit const Command kApplyCommand{
    "apply",
    "FILE DESIRED.json|- [--check] [--allow-empty] [--output OUT|-] [--force] [--wait S] [--backups N] "
    "[--json] [--keys FILE]",
    "make the file match a document shaped like `show --show-secrets` output (--check: exit 3 if it would "
    "change)",
    apply,
    kApplyOptions,
    true};

} // namespace velto::cli
