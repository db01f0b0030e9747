/*
 * Every edit and every comparison here ends in a TFieldChange, which ChangeText turns into one
 * line of text. The edits look an entry up by ID, read the old value or name through the field
 * table or the entry, alter the configuration, and hand back what they recorded before altering
 * it. Checks that refuse an edit come before the change they guard, so a refused edit leaves the
 * configuration as it was. The comparison alters nothing: it walks the same field tables over two
 * configurations and builds its records with the same helper.
 */
#include "config/model/ConfigEdits.h"

#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <algorithm>

namespace velto {

namespace {

// The `kind` here is the field's kind. Both values of a protected field are dropped at this point,
// so a password can't reach a message through the record, whichever caller built it.
TFieldChange changed(std::string where, TFieldKind kind, TFieldValue before, TFieldValue after) {
    TFieldChange change{TFieldChange::Kind::Changed, std::move(where), std::nullopt, std::nullopt, {}};
    if (kind != TFieldKind::Protected) {
        change.before = std::move(before);
        change.after = std::move(after);
    }
    return change;
}

// The reference points into the configuration's own list, so it must not be used after the entry
// is replaced or removed.
TDbConnectionSettings& entryOf(TRestServerConfiguration& configuration, std::int32_t id) {
    if (TDbConnectionSettings* entry = configuration.ConfigList().Find(id)) {
        return *entry;
    }
    throw EArgumentException("There is no entry with ID " + std::to_string(id) + " (" + EntryPath(id) + ")");
}

// The entry with another name: the name is fixed when an entry is made.
std::unique_ptr<TDbConnectionSettings> renamed(const TDbConnectionSettings& entry, std::string name) {
    // Each property has to be carried over by hand: one added to the entry later and not copied
    // here would be lost on a rename.
    auto copy = std::make_unique<TDbConnectionSettings>(entry.Id(), std::move(name));
    copy->SetDatabaseID(entry.DatabaseID());
    copy->SetUserName(entry.UserName());
    copy->SetPassword(entry.Password());
    copy->SetClientMode(entry.ClientMode());
    copy->SetVersion(entry.Version());
    copy->SetUnknownContent(entry.UnknownContent());
    return copy;
}

} // namespace

std::string ChangeText(const TFieldChange& change) {
    switch (change.kind) {
    case TFieldChange::Kind::Added:
        return change.where + ": added " + FieldValueText(change.entryName);
    case TFieldChange::Kind::Removed:
        return change.where + ": removed " + FieldValueText(change.entryName);
    case TFieldChange::Kind::Changed:
        break;
    }
    const std::string note = change.note.empty() ? std::string() : " (" + change.note + ")";
    // A missing value marks a protected field, so only the fact of the change is told.
    if (!change.before || !change.after) {
        return change.where + (change.storedText ? ": changed (stored text differs)" : ": changed") + note;
    }
    return change.where + ": " + FieldValueText(*change.before) + " -> " + FieldValueText(*change.after) +
           note;
}

std::vector<TFieldChange> CorrectionChanges(const TLoadReport& report) {
    std::vector<TFieldChange> changes;
    for (const TClientModeCorrection& c : report.clientModeCorrections) {
        // With a stored mode of 5 in entry 3, the record reads 5 -> 0 at that entry's clientMode.
        TFieldChange change = changed(EntryFieldPath(c.id, "clientMode"), TFieldKind::ClientMode, c.stored,
                                      static_cast<std::int32_t>(TClientMode::etWebModule));
        change.note = "not a valid mode";
        changes.push_back(std::move(change));
    }
    return changes;
}

std::optional<TFieldChange> SetField(TRestServerConfiguration& configuration, const TFieldPath& field,
                                     TFieldValue value) {
    const std::string where = field.Text();
    if (field.server != nullptr) {
        CheckFieldValue(field.server->kind, value, where);
        auto& settings = configuration.ServerConnectionSettings();
        TFieldValue before = field.server->get(settings);
        // An equal value returns before the setter runs, so the configuration stays untouched.
        if (before == value) {
            return std::nullopt;
        }
        // The copy is needed because the setter takes `value` by move, and the record still has to
        // show it.
        TFieldValue after = value;
        field.server->set(settings, std::move(value));
        return changed(where, field.server->kind, std::move(before), std::move(after));
    }
    if (field.entry == nullptr) {
        throw EArgumentException(where + " is an entry, not a field of one");
    }
    // The ID is dereferenced unchecked: a path that names an entry field must carry one.
    TDbConnectionSettings& entry = entryOf(configuration, *field.entryId);
    if (field.entry->name == "id") {
        throw EArgumentException(where + ": the ID of an entry can't be changed; remove the entry and add it "
                                         "again under the new ID");
    }
    CheckFieldValue(field.entry->kind, value, where);
    TFieldValue before = field.entry->get(entry);
    if (before == value) {
        return std::nullopt;
    }
    TFieldValue after = value;
    // A field without a setter is taken to be the name, and its value must be a string. The entry
    // is swapped for a renamed copy, so `entry` must not be used after this; `before` was read
    // earlier for that reason.
    if (field.entry->set != nullptr) {
        field.entry->set(entry, std::move(value));
    } else {
        configuration.ConfigList().Replace(entry.Id(),
                                           renamed(entry, std::get<std::string>(std::move(value))));
    }
    return changed(where, field.entry->kind, std::move(before), std::move(after));
}

void CheckNewEntryId(const TRestServerConfiguration& configuration, std::int32_t id) {
    if (id < 0) {
        throw EArgumentException("The ID of an entry is 0 or more, not " + std::to_string(id));
    }
    if (configuration.ConfigList().ContainsKey(id)) {
        throw EListError("Duplicates not allowed: there is an entry with ID " + std::to_string(id) +
                         " already");
    }
}

TFieldChange AddEntry(TRestServerConfiguration& configuration, std::unique_ptr<TDbConnectionSettings> entry) {
    const std::int32_t id = entry->Id();
    CheckNewEntryId(configuration, id);
    // The name is copied first, since the entry is moved into the list on the next line.
    std::string name = entry->Name();
    configuration.ConfigList().Add(id, std::move(entry));
    return {TFieldChange::Kind::Added, EntryPath(id), std::nullopt, std::nullopt, std::move(name)};
}

TFieldChange RemoveEntry(TRestServerConfiguration& configuration, std::int32_t id) {
    // Copies the name while the entry still exists; a missing ID throws here, before anything is
    // removed.
    std::string name = entryOf(configuration, id).Name();
    configuration.ConfigList().Remove(id);
    return {TFieldChange::Kind::Removed, EntryPath(id), std::nullopt, std::nullopt, std::move(name)};
}

std::vector<TFieldChange> CompareConfigurations(const TRestServerConfiguration& before,
                                                const TRestServerConfiguration& after) {
    // Protected values are comparable only when both sides are in the same state. A decoded value
    // set against a stored text would show a difference where there may be none, so a mixed pair
    // skips these fields.
    const bool storedTexts = !before.ProtectedValuesRead() && !after.ProtectedValuesRead();
    const bool protectedValues = storedTexts || (before.ProtectedValuesRead() && after.ProtectedValuesRead());
    auto changedField = [&](std::string where, TFieldKind kind, TFieldValue a, TFieldValue b) {
        TFieldChange change = changed(std::move(where), kind, std::move(a), std::move(b));
        change.storedText = storedTexts && kind == TFieldKind::Protected;
        return change;
    };
    std::vector<TFieldChange> changes;
    if (before.Version() != after.Version()) {
        changes.push_back(changed("version", TFieldKind::Integer, before.Version(), after.Version()));
    }
    for (const TServerField& field : ServerFields()) {
        if (field.kind == TFieldKind::Protected && !protectedValues) {
            continue;
        }
        TFieldValue a = field.get(before.ServerConnectionSettings());
        TFieldValue b = field.get(after.ServerConnectionSettings());
        if (a != b) {
            changes.push_back(
                changedField(ServerFieldPath(field.name), field.kind, std::move(a), std::move(b)));
        }
    }
    // The merge below relies on both lists ascending by ID.
    const auto left = before.ConfigList().ValuesById();
    const auto right = after.ConfigList().ValuesById();
    auto l = left.begin();
    auto r = right.begin();
    // Advances the side with the smaller ID. With IDs 1, 3 before and 2, 3 after: 1 is removed, 2
    // is added, then both sides stand at 3 and their fields are compared.
    while (l != left.end() || r != right.end()) {
        // The end tests come first so that neither iterator is dereferenced past its list.
        if (r == right.end() || (l != left.end() && (*l)->Id() < (*r)->Id())) {
            changes.push_back({TFieldChange::Kind::Removed, EntryPath((*l)->Id()), {}, {}, (*l)->Name()});
            ++l;
        } else if (l == left.end() || (*r)->Id() < (*l)->Id()) {
            changes.push_back({TFieldChange::Kind::Added, EntryPath((*r)->Id()), {}, {}, (*r)->Name()});
            ++r;
        } else {
            // The IDs are equal here, so a new name shows as a changed field, not as a removal and
            // an addition.
            for (const TEntryField& field : EntryFields()) {
                if (field.kind == TFieldKind::Protected && !protectedValues) {
                    continue;
                }
                TFieldValue a = field.get(**l);
                TFieldValue b = field.get(**r);
                if (a != b) {
                    changes.push_back(changedField(EntryFieldPath((*l)->Id(), field.name), field.kind,
                                                   std::move(a), std::move(b)));
                }
            }
            ++l;
            ++r;
        }
    }
    return changes;
}

} // namespace velto
