#pragma once

#ifndef VELTO_PROTECTION_INTERNALS
#error "An internal header of the protection layer: other layers include its public headers only"
#endif

#include <string>

namespace velto::internal {

// The ANSI code page of the installed keys, or "windows-1251" when none are installed.
std::string AnsiCodePageName();
// Changes whenever keys or a key failure are installed; lets callers cache what they derive.
unsigned KeysGeneration();

} // namespace velto::internal
