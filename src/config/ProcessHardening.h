#pragma once

namespace velto {

// Keeps the process's memory out of core files and out of reach of other processes of the same
// user (ptrace, /proc/PID/mem): it holds clear passwords and the keys. Called first thing by both
// programs; a failure is ignored, as the programs work the same without it.
void DisableCoreDumps();

} // namespace velto
