#pragma once

// The console control handler InstallInterruptHandler registers, reachable by the tests: Windows
// delivers these events from outside, which Wine can't do (GenerateConsoleCtrlEvent fails there).

#include <windows.h>

namespace velto::platform::windows {

// Ends the process with the event's exit code after the installed handler ran; FALSE for an event
// that is not ours to handle.
BOOL WINAPI OnConsoleEvent(DWORD event);

} // namespace velto::platform::windows
