#pragma once

// The one table of the configuration's fields: the names that `show` prints and that commands
// take as paths ("connectionSettings.port", "dbConnections[2].password"), each with its element
// in the file, its kind and how to read and write it in the model.

#include "config/model/ChoiceTables.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velto {

class TRestServerConnectionSettings;
class TDbConnectionSettings;

enum class TFieldKind {
    Text,
    Integer,
    Port,
    Flag,
    Protected, // stored encrypted; never shown in messages
    EventLogLevel,
    AuthMode,
    ClientMode,
};

// A field's value: a number, the flag, or text.
using TFieldValue = std::variant<std::int32_t, bool, std::string>;

// How a load reads a field's element. The service's own reader takes the first few elements
// that name one of its older fields (as many as there are of them, repeats included) and then
// stops; the fields added later are read wherever they stand, the last one winning.
enum class TFieldRead { Counted, Last };

// Stored encrypted, never shown in messages, checked against the code page before a save.
constexpr bool IsProtected(TFieldKind kind) {
    return kind == TFieldKind::Protected;
}

struct TServerField {
    std::string_view name;    // "port"
    std::string_view element; // "PortNo"
    TFieldKind kind;
    std::string_view what; // "the port", for messages about the value
    std::int32_t fallback; // a number the file holds that can't be read is read as this
    TFieldRead read;
    TFieldValue (*get)(const TRestServerConnectionSettings&);
    void (*set)(TRestServerConnectionSettings&, TFieldValue&&);
};

struct TEntryField {
    std::string_view name;    // "databaseId"
    std::string_view element; // "DatabaseID"; the attribute for "id" and "name"
    TFieldKind kind;
    std::string_view what; // "the user name", followed by " of the entry with ID=N" in messages
    std::int32_t fallback;
    TFieldRead read;
    TFieldValue (*get)(const TDbConnectionSettings&);
    // Nothing for "id" and "name", which an entry gets when it is made (see SetField).
    void (*set)(TDbConnectionSettings&, TFieldValue&&);
};

// In the order `show` prints them, which is also the order a save writes them in.
std::span<const TServerField> ServerFields();
std::span<const TEntryField> EntryFields();
const TServerField* FindServerField(std::string_view name);
const TEntryField* FindEntryField(std::string_view name);

std::string ServerFieldPath(std::string_view field); // "connectionSettings.port"
std::string EntryPath(std::int32_t id);              // "dbConnections[2]"
std::string EntryFieldPath(std::int32_t id, std::string_view field);

// Whether the entry field is an attribute of the entry's element ("id", "name"), not an element.
constexpr bool IsEntryAttribute(const TEntryField& field) {
    return field.set == nullptr;
}

// How many protected values a configuration with that many entries holds.
std::size_t ProtectedValueCount(std::size_t entries);
// The names of the protected fields, server fields first: "sslKeyPassword, userName, password".
std::string ProtectedFieldNames();

// The text a save writes for a value of a field (protected values not yet encrypted), and the
// value a load reads from such a text: a number that can't be read gives the fallback.
std::string StoredText(TFieldKind kind, const TFieldValue& value);
TFieldValue ReadStoredText(TFieldKind kind, std::string text, std::int32_t fallback);

// A field named by its path: a server field, or a field of the entry with an ID.
struct TFieldPath {
    const TServerField* server = nullptr;
    std::optional<std::int32_t> entryId;
    const TEntryField* entry = nullptr;

    TFieldKind Kind() const;
    std::string Text() const;
};

// Throws EArgumentException naming the text and the fields there are.
TFieldPath ParseFieldPath(std::string_view text);

// The table of a kind whose values are ids of a table; empty for other kinds.
std::span<const TChoice> ChoicesOf(TFieldKind kind);

// "0 (name), 1 (name)": the values of a table, for messages.
std::string ChoiceListText(std::span<const TChoice> choices);

// A value for a field of the kind, from text as typed: decimal numbers, true/false or 1/0 for the
// flag, an id or its name for a value of a table. Checked as CheckFieldValue does. Throws
// EConvertError starting with the path.
TFieldValue ReadFieldText(TFieldKind kind, std::string_view text, std::string_view path);

// Refuses a value of the wrong type or outside what the field can hold: ports 0-65535, ids of
// the tables, client modes 0 and 1. Throws EConvertError starting with the path.
void CheckFieldValue(TFieldKind kind, const TFieldValue& value, std::string_view path);

// A value for messages: numbers as they are, true or false, texts in double quotes with the
// escapes of JSON.
std::string FieldValueText(const TFieldValue& value);

} // namespace velto
