#pragma once

#include "config/model/ValueLocation.h"

#include <string>
#include <string_view>
#include <vector>

namespace velto {

class TRestServerConfiguration;

// Text that no one types as a user name or password: control characters (C0, DEL, C1) or bytes
// that are not UTF-8. A legacy value decoded with another pass phrase than the one it was
// written with reads like this: the legacy form has no check that would fail.
bool IsUnreadableText(std::string_view text);

// The protected values read from a file below version 3 (the connection settings' and each
// entry's) that are unreadable text, connection settings first, then the entries in entry order.
// Empty when the protected values were not read.
std::vector<TValueLocation> UnreadableLegacyValues(const TRestServerConfiguration& configuration);

// One message naming the places (never the values), for refusing a save or warning after a
// load: "The values of dbConnections[2].userName and dbConnections[2].password decode to
// unreadable text ... from a file below version 3; the legacy pass phrase of the key file
// probably doesn't match this file".
std::string UnreadableLegacyValuesMessage(const std::vector<TValueLocation>& places);

} // namespace velto
