#pragma once

// The one table of the configuration's fields: the names that `show` prints and that commands
// take as paths ("connectionSettings.port", "dbConnections[2].password"), each with its element
// in the file, its kind and how to read and write it in the model.

#include "config/model/ChoiceTables.h"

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

struct TServerField {
    std::string_view name;    // "port"
    std::string_view element; // "PortNo"
    TFieldKind kind;
    TFieldValue (*get)(const TRestServerConnectionSettings&);
    void (*set)(TRestServerConnectionSettings&, TFieldValue&&);
};

struct TEntryField {
    std::string_view name;    // "databaseId"
    std::string_view element; // "DatabaseID"; the attribute for "id" and "name"
    TFieldKind kind;
    TFieldValue (*get)(const TDbConnectionSettings&);
    // Nothing for "id" and "name", which an entry gets when it is made (see SetField).
    void (*set)(TDbConnectionSettings&, TFieldValue&&);
};

// In the order `show` prints them.
std::span<const TServerField> ServerFields();
std::span<const TEntryField> EntryFields();
const TServerField* FindServerField(std::string_view name);
const TEntryField* FindEntryField(std::string_view name);

std::string ServerFieldPath(std::string_view field); // "connectionSettings.port"
std::string EntryPath(std::int32_t id);              // "dbConnections[2]"
std::string EntryFieldPath(std::int32_t id, std::string_view field);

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
