#pragma once

// The document `apply` makes a file match: the shape of `show --show-secrets` output, any subset
// of its fields and entries.

#include "ConfigEdits.h"

#include <nlohmann/json.hpp>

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

} // namespace velto::cli
