/*
 * Two constant tables describe the server fields and the entry fields, and the functions below
 * either search them or convert a value according to its kind. A typed change goes from
 * ParseFieldPath, which yields a table row, to ReadFieldText, which turns the text into a value
 * and checks it, and then to the row's setter. Stored values take a separate route through
 * StoredText and ReadStoredText, which apply no range checks. Bad paths end in EArgumentException
 * and bad values in EConvertError. The tables are never modified, so pointers and spans into them
 * stay valid while the program runs.
 */
#include "config/model/ConfigFields.h"

#include "config/internal/ValueReaders.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <charconv>

namespace velto {

namespace {

using S = TRestServerConnectionSettings;
using E = TDbConnectionSettings;

// Takes the string out of the variant without copying; v has a name, so it needs std::move again
// to be treated as movable. A variant holding another type makes std::get throw
// std::bad_variant_access, so values should pass CheckFieldValue before they reach a setter.
std::string text(TFieldValue&& v) {
    return std::get<std::string>(std::move(v));
}
std::int32_t number(const TFieldValue& v) {
    return std::get<std::int32_t>(v);
}

// The setters pick the variant type that belongs to the row's kind: text for Text and Protected,
// bool for Flag, std::int32_t for the rest. When changing a kind, change the getter and setter
// with it, since nothing at compile time compares them.
const TServerField kServerFields[] = {
    {"host", "host", TFieldKind::Text, "the host", 0, TFieldRead::Counted,
     [](const S& s) -> TFieldValue { return s.Host(); },
     [](S& s, TFieldValue&& v) { s.SetHost(text(std::move(v))); }},
    {"port", "PortNo", TFieldKind::Port, "the port", 8888, TFieldRead::Counted,
     [](const S& s) -> TFieldValue { return s.Port(); }, [](S& s, TFieldValue&& v) { s.SetPort(number(v)); }},
    {"useSSL", "UseSSL", TFieldKind::Flag, "the SSL flag", 0, TFieldRead::Counted,
     [](const S& s) -> TFieldValue { return s.UseSSL(); },
     [](S& s, TFieldValue&& v) { s.SetUseSSL(std::get<bool>(v)); }},
    {"commandPort", "commandPort", TFieldKind::Port, "the command port", 0, TFieldRead::Counted,
     [](const S& s) -> TFieldValue { return s.CommandPort(); },
     [](S& s, TFieldValue&& v) { s.SetCommandPort(number(v)); }},
    {"filePort", "filePort", TFieldKind::Port, "the file port", 0, TFieldRead::Counted,
     [](const S& s) -> TFieldValue { return s.FilePort(); },
     [](S& s, TFieldValue&& v) { s.SetFilePort(number(v)); }},
    {"sslKeyPassword", "SSLKeyPassword", TFieldKind::Protected, "the SSL key password", 0,
     TFieldRead::Counted, [](const S& s) -> TFieldValue { return s.SSLKeyPassword(); },
     [](S& s, TFieldValue&& v) { s.SetSSLKeyPassword(text(std::move(v))); }},
    {"sysLogFile", "SysLogFile", TFieldKind::Text, "the system log file", 0, TFieldRead::Counted,
     [](const S& s) -> TFieldValue { return s.SysLogFile(); },
     [](S& s, TFieldValue&& v) { s.SetSysLogFile(text(std::move(v))); }},
    {"eventLogLevel", "EventLogLevel", TFieldKind::EventLogLevel, "the event log level", 0,
     TFieldRead::Counted, [](const S& s) -> TFieldValue { return s.EventLogLevel(); },
     [](S& s, TFieldValue&& v) { s.SetEventLogLevel(number(v)); }},
    {"rootCertFile", "RootCertFile", TFieldKind::Text, "the root certificate file", 0, TFieldRead::Last,
     [](const S& s) -> TFieldValue { return s.RootCertFile(); },
     [](S& s, TFieldValue&& v) { s.SetRootCertFile(text(std::move(v))); }},
    {"certFile", "CertFile", TFieldKind::Text, "the certificate file", 0, TFieldRead::Last,
     [](const S& s) -> TFieldValue { return s.CertFile(); },
     [](S& s, TFieldValue&& v) { s.SetCertFile(text(std::move(v))); }},
    {"keyFile", "KeyFile", TFieldKind::Text, "the key file", 0, TFieldRead::Last,
     [](const S& s) -> TFieldValue { return s.KeyFile(); },
     [](S& s, TFieldValue&& v) { s.SetKeyFile(text(std::move(v))); }},
    {"portalUrl", "PortalUrl", TFieldKind::Text, "the portal URL", 0, TFieldRead::Last,
     [](const S& s) -> TFieldValue { return s.PortalUrl(); },
     [](S& s, TFieldValue&& v) { s.SetPortalUrl(text(std::move(v))); }},
    {"authMode", "AuthMode", TFieldKind::AuthMode, "the authentication mode", 0, TFieldRead::Last,
     [](const S& s) -> TFieldValue { return s.AuthMode(); },
     [](S& s, TFieldValue&& v) { s.SetAuthMode(number(v)); }},
    {"serviceName", "ServiceName", TFieldKind::Text, "the service name", 0, TFieldRead::Last,
     [](const S& s) -> TFieldValue { return s.ServiceName(); },
     [](S& s, TFieldValue&& v) { s.SetServiceName(text(std::move(v))); }},
};

// The null setters are also what IsEntryAttribute tests, so giving "id" or "name" a setter would
// turn it from an attribute into an element. Code that walks this table has to check set before
// calling it.
const TEntryField kEntryFields[] = {
    {"id", "ID", TFieldKind::Integer, "the ID", 0, TFieldRead::Last,
     [](const E& e) -> TFieldValue { return e.Id(); }, nullptr},
    {"name", "name", TFieldKind::Text, "the name", 0, TFieldRead::Last,
     [](const E& e) -> TFieldValue { return e.Name(); }, nullptr},
    {"databaseId", "DatabaseID", TFieldKind::Integer, "the database ID", 0, TFieldRead::Counted,
     [](const E& e) -> TFieldValue { return e.DatabaseID(); },
     [](E& e, TFieldValue&& v) { e.SetDatabaseID(number(v)); }},
    {"userName", "username", TFieldKind::Protected, "the user name", 0, TFieldRead::Counted,
     [](const E& e) -> TFieldValue { return e.UserName(); },
     [](E& e, TFieldValue&& v) { e.SetUserName(text(std::move(v))); }},
    {"password", "password", TFieldKind::Protected, "the password", 0, TFieldRead::Counted,
     [](const E& e) -> TFieldValue { return e.Password(); },
     [](E& e, TFieldValue&& v) { e.SetPassword(text(std::move(v))); }},
    {"clientMode", "clientMode", TFieldKind::ClientMode, "the client mode", 0, TFieldRead::Last,
     [](const E& e) -> TFieldValue { return static_cast<std::int32_t>(e.ClientMode()); },
     [](E& e, TFieldValue&& v) {
         // Any number but 1 ends up as etWebModule, so a value such as 7 would be changed silently
         // here. CheckFieldValue has to refuse it beforehand.
         e.SetClientMode(number(v) == 1 ? TClientMode::etWebPortal : TClientMode::etWebModule);
     }},
};

// Both the parser and the path builders use these prefixes, which keeps a built path readable by
// ParseFieldPath. The punctuation is part of them, so cutting the prefix off leaves just the name
// or the ID. unknownField spells the same words out in its message and must be changed along with
// them.
constexpr std::string_view kServerPrefix = "connectionSettings.";
constexpr std::string_view kEntriesPrefix = "dbConnections[";

// Builds the list of names from the tables, so a new row appears in the message by itself. The
// result reads like "connectionSettings.{host,port,...} and dbConnections[ID].{id,name,...}".
[[noreturn]] void unknownField(std::string_view path) {
    std::string message = "Unknown field \"" + std::string(path) + "\"; the fields are connectionSettings.";
    bool first = true;
    for (const TServerField& f : kServerFields) {
        message += first ? "{" : ",";
        message += f.name;
        first = false;
    }
    message += "} and dbConnections[ID].";
    first = true;
    for (const TEntryField& f : kEntryFields) {
        message += first ? "{" : ",";
        message += f.name;
        first = false;
    }
    throw EArgumentException(message + "}");
}

// Plain decimal, as a user types a number: an optional minus sign and digits, nothing else.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that doesn't fit, so comparing end with the end of
    // the text is what refuses "12a". A leading plus sign or space fails as well, and so does a
    // number too large for 64 bits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Being [[noreturn]], it can end a switch case without a break or a return after it.
[[noreturn]] void badValue(std::string_view path, const std::string& what) {
    throw EConvertError(std::string(path) + ": " + what);
}

} // namespace

// The separator depends on the list built so far: it is left out while the list is empty, so no
// comma leads or trails. An empty span gives an empty string.
std::string ChoiceListText(std::span<const TChoice> choices) {
    std::string list;
    for (const TChoice& c : choices) {
        list += (list.empty() ? "" : ", ") + std::to_string(c.id) + " (" + std::string(c.name) + ")";
    }
    return list;
}

// Counts from the tables, so a field made Protected is included without a change here. With one
// protected server field and two per entry, 3 entries give 1 + 2 * 3 = 7.
std::size_t ProtectedValueCount(std::size_t entries) {
    std::size_t server = 0;
    for (const TServerField& f : kServerFields) {
        server += IsProtected(f.kind) ? 1 : 0;
    }
    std::size_t perEntry = 0;
    for (const TEntryField& f : kEntryFields) {
        perEntry += IsProtected(f.kind) ? 1 : 0;
    }
    return server + perEntry * entries;
}

std::string ProtectedFieldNames() {
    std::string names;
    const auto add = [&](std::string_view name) { names += (names.empty() ? "" : ", ") + std::string(name); };
    for (const TServerField& f : kServerFields) {
        if (IsProtected(f.kind)) {
            add(f.name);
        }
    }
    for (const TEntryField& f : kEntryFields) {
        if (IsProtected(f.kind)) {
            add(f.name);
        }
    }
    return names;
}

// The flag is handled first because it is stored as "1" or "0", unlike the "true" or "false" of
// FieldValueText. The value must hold the type of its kind; otherwise std::get throws.
std::string StoredText(TFieldKind kind, const TFieldValue& value) {
    if (kind == TFieldKind::Flag) {
        return std::get<bool>(value) ? "1" : "0";
    }
    if (const auto* n = std::get_if<std::int32_t>(&value)) {
        return std::to_string(*n);
    }
    return std::get<std::string>(value);
}

TFieldValue ReadStoredText(TFieldKind kind, std::string text, std::int32_t fallback) {
    switch (kind) {
    case TFieldKind::Text:
    case TFieldKind::Protected:
        return text;
    case TFieldKind::Flag:
        return ReadFlag(text);
    // Ports, plain integers and the kinds with a choice table are all stored as numbers. Neither
    // the port range nor the choice table is consulted here, so a caller that needs a valid value
    // must check the result itself.
    default:
        return ReadIntegerOr(text, fallback);
    }
}

std::span<const TServerField> ServerFields() {
    return kServerFields;
}

std::span<const TEntryField> EntryFields() {
    return kEntryFields;
}

// The comparison is exact, including case: "useSSL" is found and "usessl" is not. Null means there
// is no such field.
const TServerField* FindServerField(std::string_view name) {
    for (const TServerField& f : kServerFields) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

const TEntryField* FindEntryField(std::string_view name) {
    for (const TEntryField& f : kEntryFields) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

std::string ServerFieldPath(std::string_view field) {
    return std::string(kServerPrefix) + std::string(field);
}

std::string EntryPath(std::int32_t id) {
    return std::string(kEntriesPrefix) + std::to_string(id) + "]";
}

std::string EntryFieldPath(std::int32_t id, std::string_view field) {
    return EntryPath(id) + "." + std::string(field);
}

// Valid only for a path that names a field. A path to a whole entry, such as "dbConnections[2]",
// leaves both pointers null, so test entry or server first.
TFieldKind TFieldPath::Kind() const {
    return server != nullptr ? server->kind : entry->kind;
}

// Rebuilds the path in its normal form, so "dbConnections[007].name" comes back as
// "dbConnections[7].name". Without a server field, entryId must be set; ParseFieldPath ensures
// that.
std::string TFieldPath::Text() const {
    if (server != nullptr) {
        return ServerFieldPath(server->name);
    }
    return entry != nullptr ? EntryFieldPath(*entryId, entry->name) : EntryPath(*entryId);
}

TFieldPath ParseFieldPath(std::string_view path) {
    TFieldPath parsed;
    if (path.starts_with(kServerPrefix)) {
        parsed.server = FindServerField(path.substr(kServerPrefix.size()));
        if (parsed.server == nullptr) {
            unknownField(path);
        }
        return parsed;
    }
    if (!path.starts_with(kEntriesPrefix)) {
        unknownField(path);
    }
    // For "dbConnections[2].password" rest is "2].password", close is 1, the ID text is "2" and
    // field becomes ".password". Without a closing bracket, substr takes all of rest, and the test
    // for npos below still refuses the path.
    const std::string_view rest = path.substr(kEntriesPrefix.size());
    const std::size_t close = rest.find(']');
    const std::optional<std::int64_t> id = decimal(rest.substr(0, close));
    // This must stay ahead of the use of close + 1, which would wrap to 0 for npos. decimal
    // accepts a minus sign and 64-bit values, so both limits are needed before the cast to 32
    // bits.
    if (close == std::string_view::npos || !id || *id < 0 || *id > INT32_MAX) {
        throw EArgumentException("Invalid entry ID in \"" + std::string(path) +
                                 "\": the ID is a whole number from 0 to 2147483647");
    }
    parsed.entryId = static_cast<std::int32_t>(*id);
    const std::string_view field = rest.substr(close + 1);
    // A path that stops after the bracket names the entry itself; entry stays null to tell callers
    // so.
    if (field.empty()) {
        return parsed;
    }
    // The dot is tested before the lookup, so "dbConnections[2]name" is refused even though "name"
    // is a field. The assignment inside the condition is intended: it keeps the row that was
    // found.
    if (!field.starts_with('.') || (parsed.entry = FindEntryField(field.substr(1))) == nullptr) {
        unknownField(path);
    }
    return parsed;
}

// An empty span is how callers recognise a kind without a table, so a new kind with choices needs
// a case here to have its ids checked and its names accepted.
std::span<const TChoice> ChoicesOf(TFieldKind kind) {
    switch (kind) {
    case TFieldKind::EventLogLevel:
        return EventLogLevelChoices;
    case TFieldKind::AuthMode:
        return AuthModeChoices;
    case TFieldKind::ClientMode:
        return ClientModeChoices;
    default:
        return {};
    }
}

TFieldValue ReadFieldText(TFieldKind kind, std::string_view text, std::string_view path) {
    switch (kind) {
    // Text is taken exactly as typed, empty or not. Protected values leave here, before the
    // messages below that quote the text, which keeps them out of those messages.
    case TFieldKind::Text:
    case TFieldKind::Protected:
        return std::string(text);
    case TFieldKind::Flag:
        if (text == "1" || EqualsIgnoringAsciiCase(text, "true")) {
            return true;
        }
        if (text == "0" || EqualsIgnoringAsciiCase(text, "false")) {
            return false;
        }
        badValue(path, "\"" + std::string(text) + "\" is not true, false, 1 or 0");
    default:
        break;
    }
    // A match needs no further check, because the id comes from the kind's own table.
    if (const auto choice = FindChoice(ChoicesOf(kind), text)) {
        return choice->id;
    }
    const std::optional<std::int64_t> value = decimal(text);
    if (!value) {
        badValue(path,
                 "\"" + std::string(text) + "\" is not a whole number" +
                     (ChoicesOf(kind).empty() ? "" : " or a name of " + ChoiceListText(ChoicesOf(kind))));
    }
    // The check has to precede the cast, which would otherwise turn 4294967297 into 1 and store a
    // wrong number without a word.
    if (*value < INT32_MIN || *value > INT32_MAX) {
        badValue(path, std::string(text) + " is out of range");
    }
    const TFieldValue result = static_cast<std::int32_t>(*value);
    // Catches what fits 32 bits but not the field, such as port 70000 or an id that the kind's
    // table lacks.
    CheckFieldValue(kind, result, path);
    return result;
}

// The type is checked before the range, so the std::get further down can't throw. The messages for
// texts don't quote the value, which may be a protected one.
void CheckFieldValue(TFieldKind kind, const TFieldValue& value, std::string_view path) {
    switch (kind) {
    case TFieldKind::Text:
    case TFieldKind::Protected:
        if (!std::holds_alternative<std::string>(value)) {
            badValue(path, "expected a text");
        }
        return;
    case TFieldKind::Flag:
        if (!std::holds_alternative<bool>(value)) {
            badValue(path, "expected true or false");
        }
        return;
    default:
        break;
    }
    if (!std::holds_alternative<std::int32_t>(value)) {
        badValue(path, "expected a whole number");
    }
    const std::int32_t n = std::get<std::int32_t>(value);
    // Both ends are allowed, so 0 passes as a port. An Integer field gets neither this check nor
    // the table check, and takes any 32-bit number.
    if (kind == TFieldKind::Port && (n < 0 || n > 65535)) {
        badValue(path, std::to_string(n) + " is not a port number (0 to 65535)");
    }
    const std::span<const TChoice> choices = ChoicesOf(kind);
    if (!choices.empty() && !FindChoice(choices, n)) {
        badValue(path, std::to_string(n) + " is not one of " + ChoiceListText(choices));
    }
}

// Chooses the form by the type held and knows nothing of the field's kind, so it would print a
// protected text in full. Callers must test IsProtected first.
std::string FieldValueText(const TFieldValue& value) {
    if (const auto* n = std::get_if<std::int32_t>(&value)) {
        return std::to_string(*n);
    }
    if (const auto* b = std::get_if<bool>(&value)) {
        return *b ? "true" : "false";
    }
    std::string out = "\"";
    for (const char c : std::get<std::string>(value)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace velto
