#pragma once

// A configuration as JSON, as `show` prints it: the fields of the field table (ConfigFields.h)
// under their names, numbers as numbers, entries in entry order.

#include "cli/JsonEvents.h"

#include <nlohmann/json.hpp>

#include <iosfwd>

namespace velto {
class TRestServerConfiguration;
}

namespace velto::cli {

// How the three protected values appear.
enum class TProtectedForm {
    Hidden,                // "********"
    Clear,                 // the value itself (--show-secrets)
    Fingerprint,           // a keyed fingerprint (--fingerprints), see ValueFingerprint.h
    Absent,                // null: the file was loaded without keys
    StoredTextFingerprint, // loaded without keys: a fingerprint of the stored text (--fingerprints)
};

// The one description of the document: what `show` writes is told by this. Throws
// EKeyFileError for fingerprints without keys, before it tells anything.
void DescribeConfiguration(const TRestServerConfiguration& configuration, bool changed,
                           TProtectedForm protectedForm, JsonEvents& json);

// The document as text, followed by a line break, as `show` prints it: the text nlohmann::json's
// dump(2) gives for the document, written as it is made, without a tree in between.
void WriteConfigurationJson(std::ostream& out, const TRestServerConfiguration& configuration, bool changed,
                            TProtectedForm protectedForm);

} // namespace velto::cli
