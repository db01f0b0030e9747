#pragma once

#include <string>

namespace velto::internal {

// The ANSI code page of the installed keys, or "windows-1251" when none are installed.
const std::string& AnsiCodePageName();

} // namespace velto::internal
