#pragma once

// Changes to a configuration named by field paths, and the changes between two configurations:
// what `set`, `add-entry`, `remove-entry`, `apply` and `diff` report.

#include "config/model/ConfigFields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velto {

class TRestServerConfiguration;
class TDbConnectionSettings;
struct TLoadReport;

struct TFieldChange {
    enum class Kind { Changed, Added, Removed };
    Kind kind = Kind::Changed;
    std::string where; // a field path; the entry's path for an added or removed entry
    // The values of a changed field; nothing for a protected one, which is never shown.
    std::optional<TFieldValue> before, after;
    std::string entryName; // of an added or removed entry
    // Why a change that nobody asked for was made, as "not a valid mode"; shown after the values.
    std::string note = {};
    // A protected value compared by the text the file stores, read without keys: the texts differ
    // (the value, or only the keys or the version, changed).
    bool storedText = false;
};

// "connectionSettings.port: 8888 -> 9443", "dbConnections[2].password: changed",
// "dbConnections[2].password: changed (stored text differs)",
// "dbConnections[5]: added \"Archive\"", "dbConnections[3]: removed \"Old\"".
std::string ChangeText(const TFieldChange& change);

// The client modes that the load corrected, as changes: "dbConnections[3].clientMode: 5 -> 0 (not a
// valid mode)". Saving the configuration writes them.
std::vector<TFieldChange> CorrectionChanges(const TLoadReport& report);

// Gives the field the value (of the field's type, checked by CheckFieldValue) and returns the
// change, or nothing when the field holds it already. A name is changed by putting a copy of the
// entry with the new name in its place; "id" can't be changed. Throws EArgumentException for an
// entry that doesn't exist or for "id", EConvertError for a value the field can't hold.
std::optional<TFieldChange> SetField(TRestServerConfiguration& configuration, const TFieldPath& field,
                                     TFieldValue value);

// Refuses an ID that a new entry can't have: EArgumentException for a negative one, EListError
// "Duplicates not allowed" for one the table holds.
void CheckNewEntryId(const TRestServerConfiguration& configuration, std::int32_t id);

// Adds the entry under its ID. Throws EArgumentException for a negative ID and EListError
// "Duplicates not allowed" for an ID the table holds.
TFieldChange AddEntry(TRestServerConfiguration& configuration, std::unique_ptr<TDbConnectionSettings> entry);

// Removes the entry; throws EArgumentException when there is none with the ID.
TFieldChange RemoveEntry(TRestServerConfiguration& configuration, std::int32_t id);

// What changes from `before` to `after`: the version, each field of the connection settings,
// then the entries matched by ID in ascending order of their IDs (an entry's place in the entry
// order is no change). Protected values are compared when both sides read them, and by their
// stored texts when neither did (loaded without keys); a side that read them and one that didn't
// are not compared.
std::vector<TFieldChange> CompareConfigurations(const TRestServerConfiguration& before,
                                                const TRestServerConfiguration& after);

} // namespace velto
