#pragma once

#include "app/ChoiceLists.h"
#include "config/model/ChoiceTables.h"

#include <array>
#include <iterator>

namespace velto {

// The main window's choice tables, in display order: the model's choices with their names.
extern const std::array<TIdNamePair, std::size(AuthModeChoices)> AuthModeNames;           // AuthMode
extern const std::array<TIdNamePair, std::size(EventLogLevelChoices)> EventLogLevelNames; // EventLogLevel
extern const std::array<TIdNamePair, std::size(ClientModeChoices)> ClientModeNames;       // TClientMode

} // namespace velto
