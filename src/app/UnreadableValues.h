#pragma once

#include "config/model/ValueLocation.h"

#include <QString>

#include <vector>

namespace velto {

class TRestServerConfiguration;

// The editor's words for protected values of a file below version 3 that decode to unreadable
// text (the key file's legacy pass phrase probably doesn't match the file). They name the places,
// one line per entry, never a value.

// Said once after such a file was loaded.
QString UnreadableValuesWarning(const std::vector<TValueLocation>& places,
                                const TRestServerConfiguration& config);
// Asked before a save would write such values.
QString UnreadableValuesQuestion(const std::vector<TValueLocation>& places,
                                 const TRestServerConfiguration& config);

} // namespace velto
