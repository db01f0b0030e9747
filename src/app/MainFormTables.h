#pragma once

#include "app/ChoiceLists.h"

namespace velto {

// The main window's choice tables, in display order.
extern const TIdNamePair AuthModeNames[4];      // ids are values of AuthMode
extern const TIdNamePair EventLogLevelNames[3]; // ids are values of EventLogLevel

} // namespace velto
