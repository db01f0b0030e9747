#pragma once

// The document `apply` makes a file match: the shape of `show --show-secrets` output, any subset
// of its fields and entries.

#include "config/model/ConfigEdits.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velto {
class TRestServerConfiguration;
}

namespace velto::cli {

// Makes the configuration match the document and returns what changed, in the document's order.
// Entries are matched by "id"; a new one needs a "name"; "remove": true removes one; null leaves
// a protected value as it is; "version" and "changed" (what `show` reports) are passed over.
// Throws EConvertError, naming the place, for anything else the document holds, and the errors
// of SetField, AddEntry and RemoveEntry. Applying the same document again changes nothing.
std::vector<TFieldChange> ApplyDocument(TRestServerConfiguration& configuration,
                                        const nlohmann::json& desired);

// Whether a value given for a protected field decrypts under the installed keys: then it is the
// text a file stores, given by mistake, and storing it would encrypt it a second time. Only a
// real encrypted value text decrypts (its salts must match), so no clear value is taken for one.
bool LooksLikeEncryptedValueText(const std::string& value);

// The message that refuses such a value at `where`; it never holds the value.
std::string EncryptedValueTextMessage(const std::string& where);

} // namespace velto::cli
