#include "cli/EditCommands.h"

#include "cli/CommandSupport.h"
#include "cli/JsonFields.h"
#include "config/ConfigEdits.h"
#include "config/ConfigFields.h"
#include "config/ConfigurationData.h"
#include "config/SafeFile.h"
#include "config/ValueFingerprint.h"
#include "protection/Errors.h"

#include <botan/mem_ops.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <iterator>
#include <ostream>
#include <set>

namespace velto::cli {

namespace {

constexpr OptionSpec kAllowEmptyOption{"--allow-empty", false};

// Saves the changed configuration where --output says and reports. With no change and no other
// output, nothing is written at all.
int finishEdit(CommandContext& context, TRestServerConfiguration& configuration,
               const std::vector<TFieldChange>& changes, const std::string& input, const ParsedArgs& args) {
    const std::string output = args.value(kOutputOption.name).value_or(input);
    std::ostream& report = ReportStream(output, context);
    if (changes.empty() && output == input) {
        report << "Nothing to change in " << OutputName(input) << "; nothing written\n";
        return 0;
    }
    RefuseUnreadableLegacyValues(configuration, args.has(kForceOption.name));
    const TSaveResult saved = SaveTo(configuration, output, context);
    for (const TFieldChange& change : changes) {
        report << ChangeText(change) << "\n";
    }
    if (saved == TSaveResult::Unchanged) {
        report << "Nothing to change in " << OutputName(output) << "; nothing written\n";
    } else {
        report << "Wrote " << OutputName(output) << " (" << changes.size()
               << (changes.size() == 1 ? " change" : " changes") << ")\n";
    }
    return 0;
}

// A whole number from the command line.
std::int32_t numberArgument(std::string_view option, std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(std::string(option) + " takes a whole number, not \"" + std::string(text) + "\"");
    }
    return value;
}

TFieldPath fieldArgument(const std::string& text) {
    try {
        TFieldPath field = ParseFieldPath(text);
        if (field.server == nullptr && field.entry == nullptr) {
            throw UsageError("\"" + text + "\" names an entry; name one of its fields, as in " + text +
                             ".password");
        }
        return field;
    } catch (const EArgumentException& e) {
        throw UsageError(e.what());
    }
}

int setField(CommandContext& context) {
    const ParsedArgs args = ParseArgs(
        context.args, {{"--value-file", true}, kAllowEmptyOption, kOutputOption, kForceOption, kKeysOption},
        2, 3);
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
    InstallKeys(args);
    const SecretText text =
        inArgument  ? SecretText(args.positionals[2])
        : valueFile ? ReadSecretFile(*valueFile)
                    : ReadSecret(context, "New value of " + where + ": ", args.has(kAllowEmptyOption.name));
    if (valueFile && text.get().empty() && !args.has(kAllowEmptyOption.name)) {
        throw EArgumentException("No value given: \"" + *valueFile +
                                 "\" is empty (give --allow-empty to use an empty value)");
    }

    TRestServerConfiguration configuration;
    LoadFile(configuration, input);
    std::vector<TFieldChange> changes;
    if (auto change = SetField(configuration, field, ReadFieldText(field.Kind(), text.get(), where))) {
        changes.push_back(std::move(*change));
    }
    return finishEdit(context, configuration, changes, input, args);
}

// The user name and the password, one a line.
std::pair<SecretText, SecretText> credentials(CommandContext& context, const ParsedArgs& args) {
    if (!args.value("--credentials-file") && context.stdinIsTerminal) {
        SecretText user(PromptWithoutEcho(context, "User name: "));
        return {std::move(user), ReadSecret(context, "Password: ", args.has(kAllowEmptyOption.name))};
    }
    const SecretText text = args.value("--credentials-file")
                                ? ReadSecretFile(*args.value("--credentials-file"))
                                : SecretText(ReadInputValue(context.in));
    const std::size_t lineEnd = text.get().find('\n');
    if (lineEnd == std::string::npos) {
        throw EArgumentException("Expected two lines, the user name and then the password");
    }
    std::size_t userEnd = lineEnd;
    if (userEnd > 0 && text.get()[userEnd - 1] == '\r') {
        --userEnd;
    }
    SecretText user(text.get().substr(0, userEnd));
    SecretText password(text.get().substr(lineEnd + 1));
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
    const ParsedArgs args = ParseArgs(context.args,
                                      {{"--id", true},
                                       {"--name", true},
                                       {"--database-id", true},
                                       {"--client-mode", true},
                                       {"--credentials-file", true},
                                       kAllowEmptyOption,
                                       kOutputOption,
                                       kForceOption,
                                       kKeysOption},
                                      1, 1);
    const std::string& input = args.positionals[0];
    if (!args.value("--id") || !args.value("--name")) {
        throw UsageError("--id and --name are needed");
    }
    const std::int32_t id = numberArgument("--id", *args.value("--id"));
    auto entry = std::make_unique<TDbConnectionSettings>(id, *args.value("--name"));
    if (const auto databaseId = args.value("--database-id")) {
        entry->SetDatabaseID(numberArgument("--database-id", *databaseId));
    }
    if (const auto mode = args.value("--client-mode")) {
        FindEntryField("clientMode")
            ->set(*entry, ReadFieldText(TFieldKind::ClientMode, *mode, "--client-mode"));
    }
    InstallKeys(args);
    TRestServerConfiguration configuration;
    LoadFile(configuration, input);
    // Refused before the credentials are asked for.
    CheckNewEntryId(configuration, id);
    auto [user, password] = credentials(context, args);
    entry->SetUserName(user.get());
    entry->SetPassword(password.get());
    // Values typed now, not decoded from a legacy file.
    entry->SetVersion(std::max(configuration.Version(), 3));
    std::vector<TFieldChange> changes{AddEntry(configuration, std::move(entry))};
    return finishEdit(context, configuration, changes, input, args);
}

int removeEntry(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, {kOutputOption, kForceOption, kKeysOption}, 2, 2);
    const std::string& input = args.positionals[0];
    const std::int32_t id = numberArgument("ID", args.positionals[1]);
    InstallKeys(args);
    TRestServerConfiguration configuration;
    LoadFile(configuration, input);
    std::vector<TFieldChange> changes{RemoveEntry(configuration, id)};
    return finishEdit(context, configuration, changes, input, args);
}

// --- apply ---------------------------------------------------------------------------------------

// Scrubs every text of a document once it is no longer needed: it may hold secrets.
class ScrubbedJson {
public:
    ~ScrubbedJson() { scrub(FJson); }
    nlohmann::json& get() { return FJson; }

private:
    static void scrub(nlohmann::json& json) {
        if (json.is_string()) {
            auto& text = json.get_ref<std::string&>();
            Botan::secure_scrub_memory(text.data(), text.size());
        } else if (json.is_structured()) {
            for (auto& item : json) {
                scrub(item);
            }
        }
    }
    nlohmann::json FJson;
};

[[noreturn]] void badDocument(const std::string& where, const std::string& what) {
    throw EConvertError("The desired document " + (where.empty() ? "" : "at " + where + " ") + what);
}

// A protected value of the document: null leaves the value as it is; the forms `show` prints in
// place of a value are refused, since applying them would store them as the secret.
std::optional<TFieldValue> protectedValue(const nlohmann::json& value, const std::string& where) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string() && (value.get_ref<const std::string&>() == "********" ||
                              IsFingerprint(value.get_ref<const std::string&>()))) {
        badDocument(where, "holds what `show` prints in place of the value; give the value (as `show "
                           "--show-secrets` prints it) or leave the field out");
    }
    return FieldValueFromJson(value, TFieldKind::Protected, where);
}

std::optional<TFieldValue> desiredValue(const nlohmann::json& value, TFieldKind kind,
                                        const std::string& where) {
    if (kind == TFieldKind::Protected) {
        return protectedValue(value, where);
    }
    return FieldValueFromJson(value, kind, where);
}

void applyEntry(TRestServerConfiguration& configuration, const nlohmann::json& desired,
                const std::string& where, std::vector<TFieldChange>& changes) {
    if (!desired.is_object()) {
        badDocument(where, "is not an object");
    }
    const auto idField = desired.find("id");
    if (idField == desired.end()) {
        badDocument(where, "has no \"id\"");
    }
    const std::int32_t id =
        std::get<std::int32_t>(FieldValueFromJson(*idField, TFieldKind::Integer, where + ".id"));
    const std::string path = EntryPath(id);
    if (const auto remove = desired.find("remove"); remove != desired.end()) {
        if (!remove->is_boolean()) {
            badDocument(path + ".remove", "is not true or false");
        }
        if (remove->get<bool>()) {
            for (const auto& [key, value] : desired.items()) {
                if (key != "id" && key != "remove" && key != "name") {
                    badDocument(path, "is to be removed and sets \"" + key + "\" as well");
                }
            }
            if (configuration.ConfigList().ContainsKey(id)) {
                changes.push_back(RemoveEntry(configuration, id));
            }
            return;
        }
    }
    if (!configuration.ConfigList().ContainsKey(id)) {
        const auto name = desired.find("name");
        if (name == desired.end()) {
            badDocument(path, "is a new entry and has no \"name\"");
        }
        auto entry = std::make_unique<TDbConnectionSettings>(
            id, std::get<std::string>(FieldValueFromJson(*name, TFieldKind::Text, path + ".name")));
        entry->SetVersion(std::max(configuration.Version(), 3));
        changes.push_back(AddEntry(configuration, std::move(entry)));
        // The new entry's own values are not listed as changes of their own.
        std::vector<TFieldChange> ignored;
        for (const auto& [key, value] : desired.items()) {
            if (key != "id" && key != "name" && key != "remove") {
                const TEntryField* field = FindEntryField(key);
                if (field == nullptr) {
                    badDocument(path, "has the unknown field \"" + key + "\"");
                }
                if (auto v = desiredValue(value, field->kind, path + "." + key)) {
                    SetField(configuration, {nullptr, id, field}, std::move(*v));
                }
            }
        }
        return;
    }
    for (const auto& [key, value] : desired.items()) {
        if (key == "id" || key == "remove") {
            continue;
        }
        const TEntryField* field = FindEntryField(key);
        if (field == nullptr) {
            badDocument(path, "has the unknown field \"" + key + "\"");
        }
        if (auto v = desiredValue(value, field->kind, path + "." + key)) {
            if (auto change = SetField(configuration, {nullptr, id, field}, std::move(*v))) {
                changes.push_back(std::move(*change));
            }
        }
    }
}

std::vector<TFieldChange> applyDocument(TRestServerConfiguration& configuration,
                                        const nlohmann::json& desired) {
    if (!desired.is_object()) {
        badDocument("", "is not a JSON object like the output of `show --show-secrets`");
    }
    std::vector<TFieldChange> changes;
    for (const auto& [key, value] : desired.items()) {
        if (key == "version" || key == "changed") {
            continue; // what `show` reports about the file, not settings
        }
        if (key == "connectionSettings") {
            if (!value.is_object()) {
                badDocument(key, "is not an object");
            }
            for (const auto& [name, v] : value.items()) {
                const TServerField* field = FindServerField(name);
                if (field == nullptr) {
                    badDocument(key, "has the unknown field \"" + name + "\"");
                }
                const std::string where = ServerFieldPath(name);
                if (auto wanted = desiredValue(v, field->kind, where)) {
                    if (auto change =
                            SetField(configuration, {field, std::nullopt, nullptr}, std::move(*wanted))) {
                        changes.push_back(std::move(*change));
                    }
                }
            }
        } else if (key == "dbConnections") {
            if (!value.is_array()) {
                badDocument(key, "is not an array");
            }
            std::set<std::int64_t> ids;
            for (std::size_t i = 0; i < value.size(); ++i) {
                const std::string where = "dbConnections item " + std::to_string(i + 1);
                const auto id = value[i].is_object() ? value[i].find("id") : value[i].end();
                if (id != value[i].end() && id->is_number_integer() &&
                    !ids.insert(id->get<std::int64_t>()).second) {
                    badDocument(where, "repeats the id " + id->dump());
                }
                applyEntry(configuration, value[i], where, changes);
            }
        } else {
            badDocument("", "has the unknown key \"" + key + "\"");
        }
    }
    return changes;
}

int apply(CommandContext& context) {
    const ParsedArgs args =
        ParseArgs(context.args, {{"--check", false}, kOutputOption, kForceOption, kKeysOption}, 2, 2);
    const std::string& input = args.positionals[0];
    const std::string& documentPath = args.positionals[1];
    if (args.has("--check") && args.has(kOutputOption.name)) {
        throw UsageError("--check writes nothing; it takes no --output");
    }
    const std::string documentName = documentPath == "-" ? "stdin" : "\"" + documentPath + "\"";
    ScrubbedJson desired;
    {
        const SecretText text(documentPath == "-" ? ReadInputValue(context.in)
                                                  : ReadRegularFile(documentPath));
        try {
            desired.get() = nlohmann::json::parse(text.get());
        } catch (const nlohmann::json::parse_error& e) {
            std::string reason = e.what();
            if (const auto end = reason.find("] "); end != std::string::npos) {
                reason.erase(0, end + 2);
            }
            throw EConvertError("Cannot read " + documentName + ": " + reason);
        }
    }
    InstallKeys(args);
    TRestServerConfiguration configuration;
    LoadFile(configuration, input);
    const std::vector<TFieldChange> changes = applyDocument(configuration, desired.get());
    if (!args.has("--check")) {
        return finishEdit(context, configuration, changes, input, args);
    }
    for (const TFieldChange& change : changes) {
        context.out << ChangeText(change) << "\n";
    }
    if (changes.empty()) {
        context.out << "\"" << input << "\" matches " << documentName << "\n";
        return 0;
    }
    context.out << "\"" << input << "\" would change (" << changes.size()
                << (changes.size() == 1 ? " change" : " changes") << "); nothing written\n";
    return kWouldChangeExitCode;
}

} // namespace

constinit const Command kSetCommand{
    "set", "FILE FIELD [VALUE] [--value-file F] [--allow-empty] [--output OUT|-] [--force] [--keys FILE]",
    "set one field, as `show` names it (connectionSettings.port, dbConnections[ID].password)", setField};
constinit const Command kAddEntryCommand{
    "add-entry",
    "FILE --id N --name NAME [--database-id N] [--client-mode 0|1] [--credentials-file F] [--allow-empty] "
    "[--output OUT|-] [--force] [--keys FILE]",
    "add an entry; its user name and password are read as two lines from stdin or the file", addEntry};
constinit const Command kRemoveEntryCommand{"remove-entry",
                                            "FILE ID [--output OUT|-] [--force] [--keys FILE]",
                                            "remove the entry with the ID", removeEntry};
constinit const Command kApplyCommand{
    "apply", "FILE DESIRED.json|- [--check] [--output OUT|-] [--force] [--keys FILE]",
    "make the file match a document shaped like `show --show-secrets` output (--check: exit 3 if it would "
    "change)",
    apply};

} // namespace velto::cli
