/*
 * Turns a parsed JSON document into edits on a loaded configuration and collects them as a list of
 * changes. ApplyDocument walks the top-level keys, sends server fields straight to SetField and
 * hands each item of the entry array to applyEntry, which removes, adds or edits one entry. Values
 * pass through desiredValue, where protected ones get extra tests that try to decrypt them, so the
 * keys have to be installed before the call. Edits are made while the document is walked: after an
 * exception the configuration may be half edited and has to be dropped.
 */
#include "cli/DesiredDocument.h"

#include "cli/FileInputOutput.h"
#include "cli/JsonFields.h"
#include "cli/SecretInput.h"
#include "config/model/ConfigurationData.h"
#include "config/model/ValueFingerprint.h"
#include "protection/ConfigProfile.h"
#include "protection/Errors.h"

#include <set>

namespace velto::cli {

namespace {

[[noreturn]] void badDocument(const std::string& where, const std::string& what) {
    throw EConvertError("The desired document " + (where.empty() ? "" : "at " + where + " ") + what);
}

// A protected value of the document: null leaves the value as it is; the forms `show` prints in
// place of a value are refused, since applying them would store them as the secret.
std::optional<TFieldValue> protectedValue(const nlohmann::json& value, const std::string& where) {
    // The empty result makes the callers skip SetField. `show` prints null for a file loaded
    // without keys, so such output can be applied without wiping the stored values.
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string() && (value.get_ref<const std::string&>() == "********" ||
                              IsFingerprint(value.get_ref<const std::string&>()))) {
        badDocument(where, "holds what `show` prints in place of the value; give the value (as `show "
                           "--show-secrets` prints it) or leave the field out");
    }
    if (value.is_string() && LooksLikeEncryptedValueText(value.get_ref<const std::string&>())) {
        throw EConvertError(EncryptedValueTextMessage(where));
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

// Sets the fields of the entry that the document gives, in its order; the changes go to changes
// when given. The name of a new entry was set when it was added.
void setEntryFields(TRestServerConfiguration& configuration, const nlohmann::json& desired, std::int32_t id,
                    const std::string& path, bool nameSet, std::vector<TFieldChange>* changes) {
    // nlohmann::json keeps an object's keys sorted, so clientMode is set before password and
    // password before userName, however the text orders them.
    for (const auto& [key, value] : desired.items()) {
        if (key == "id" || key == "remove" || (nameSet && key == "name")) {
            continue;
        }
        const TEntryField* field = FindEntryField(key);
        if (field == nullptr) {
            badDocument(path, "has the unknown field \"" + key + "\"");
        }
        if (auto v = desiredValue(value, field->kind, path + "." + key)) {
            // The path of an entry field: no server field, the entry's id, the field.
            // ApplyDocument builds the counterpart for a server field, with the other two left
            // empty.
            auto change = SetField(configuration, {nullptr, id, field}, std::move(*v));
            if (change && changes != nullptr) {
                changes->push_back(std::move(*change));
            }
        }
    }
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
    // Until the id is known, messages name the item by its position in the array; from the next
    // line on they name the entry by its id.
    const std::int32_t id =
        std::get<std::int32_t>(FieldValueFromJson(*idField, TFieldKind::Integer, where + ".id"));
    const std::string path = EntryPath(id);
    if (const auto remove = desired.find("remove"); remove != desired.end()) {
        if (!remove->is_boolean()) {
            badDocument(path + ".remove", "is not true or false");
        }
        // False means the same as leaving the key out: the item goes on as an edit or a new entry.
        if (remove->get<bool>()) {
            // An item that removes an entry and sets values contradicts itself, so it is refused
            // even when the entry is already gone. A name may stay beside the id.
            for (const auto& [key, value] : desired.items()) {
                if (key != "id" && key != "remove" && key != "name") {
                    badDocument(path, "is to be removed and sets \"" + key + "\" as well");
                }
            }
            // A missing entry is no error, so a removal can be applied twice: the second run finds
            // no such id and lists no change.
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
        // At least 3, whatever the file has: version 2 gives 3, version 5 stays 5.
        entry->SetVersion(std::max(configuration.Version(), 3));
        // Added before its fields are set, because SetField finds the entry in the configuration
        // by its id.
        changes.push_back(AddEntry(configuration, std::move(entry)));
        // The new entry's own values are not listed as changes of their own.
        setEntryFields(configuration, desired, id, path, true, nullptr);
        return;
    }
    setEntryFields(configuration, desired, id, path, false, &changes);
}

} // namespace

bool LooksLikeEncryptedValueText(const std::string& value) {
    if (value.empty()) {
        return false;
    }
    try {
        const SecretText clear(DecryptConfigValue(value));
        return true;
    } catch (const EKeyFileError&) {
        // Has to stand before the general handler: trouble with the keys says nothing about the
        // value, and answering false would let a stored text through as a clear one.
        throw;
    } catch (const Exception&) {
        return false;
    }
}

std::string EncryptedValueTextMessage(const std::string& where) {
    return where + ": the value looks like an encrypted value text (it decrypts under the keys); give "
                   "the clear value";
}

std::vector<TFieldChange> ApplyDocument(TRestServerConfiguration& configuration,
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
            // Without this set, a second item with id 7 would work on the result of the first, for
            // instance adding again the entry that the first one removed.
            std::set<std::int64_t> ids;
            for (std::size_t i = 0; i < value.size(); ++i) {
                const std::string where = "dbConnections item " + std::to_string(i + 1);
                // An item that is no object, or has no id, gives end() here and skips the
                // duplicate test; applyEntry then refuses it with its own message.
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

} // namespace velto::cli
