/*
 * Turns a configuration into a stream of JSON events, walking the field tables for the server and
 * for each database entry. One lambda handles every field, so the choice of how protected values
 * appear is made in a single place. WriteConfigurationJson runs the same walk into a writer on a
 * stream.
 */
#include "cli/ConfigurationJson.h"

#include "cli/JsonFields.h"
#include "cli/JsonWriter.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "config/model/ValueFingerprint.h"

#include <botan/mem_ops.h>

#include <optional>
#include <ostream>

namespace velto::cli {

namespace {

constexpr std::string_view kHidden = "********";

// A protected value's copy is wiped once it has been told.
void scrub(TFieldValue& value) {
    // Values of other types are left alone; protected ones are expected to be strings.
    if (auto* text = std::get_if<std::string>(&value)) {
        Botan::secure_scrub_memory(text->data(), text->size());
    }
}

} // namespace

void DescribeConfiguration(const TRestServerConfiguration& configuration, bool changed,
                           TProtectedForm protectedForm, JsonEvents& json) {
    std::optional<TValueFingerprinter> fingerprint;
    if (protectedForm == TProtectedForm::Fingerprint) {
        // Built only for the form that uses it, and one instance then serves every field of the
        // document.
        fingerprint.emplace();
    }
    // A protected value is read from the model only when its form needs it.
    auto field = [&](std::string_view name, TFieldKind kind, auto get) {
        // Written before the form is looked at, so an absent value still shows its key, with null.
        json.key(name);
        if (kind != TFieldKind::Protected) {
            DescribeFieldValue(get(), json);
            return;
        }
        switch (protectedForm) {
        case TProtectedForm::Hidden:
            json.text(kHidden);
            return;
        case TProtectedForm::Absent:
            json.null();
            return;
        case TProtectedForm::Clear: {
            TFieldValue value = get();
            DescribeFieldValue(value, json);
            scrub(value);
            return;
        }
        case TProtectedForm::Fingerprint: {
            TFieldValue value = get();
            const std::string print = (*fingerprint)(std::get<std::string>(value));
            // The clear text is wiped before the fingerprint is handed on, so it is gone even if
            // writing fails.
            scrub(value);
            json.text(print);
            return;
        }
        case TProtectedForm::StoredTextFingerprint:
            json.text(StoredTextFingerprint(std::get<std::string>(get())));
            return;
        }
    };
    json.beginObject();
    json.key("version");
    json.number(configuration.Version());
    json.key("changed");
    json.boolean(changed);
    json.key("connectionSettings");
    json.beginObject();
    const TRestServerConnectionSettings& server = configuration.ServerConnectionSettings();
    // Names, kinds and order come from the table, so a field added there appears here by itself.
    for (const TServerField& f : ServerFields()) {
        field(f.name, f.kind, [&] { return f.get(server); });
    }
    json.endObject();
    json.key("dbConnections");
    json.beginArray();
    for (const TDbConnectionSettings& entry : configuration.DbSettingsCollection()) {
        json.beginObject();
        for (const TEntryField& f : EntryFields()) {
            field(f.name, f.kind, [&] { return f.get(entry); });
        }
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

void WriteConfigurationJson(std::ostream& out, const TRestServerConfiguration& configuration, bool changed,
                            TProtectedForm protectedForm) {
    JsonWriter writer(out);
    DescribeConfiguration(configuration, changed, protectedForm, writer);
    // The document is completed before the line break that ends the output.
    writer.finish();
    out << '\n';
}

} // namespace velto::cli
