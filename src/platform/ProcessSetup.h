#pragma once

// What a program of ours sets up about its own process first thing. Failures are ignored: the
// programs work the same without these.

namespace velto::platform {

// Keeps the process's memory out of core files and out of reach of other processes of the same
// user (ptrace, /proc/PID/mem): it holds clear passwords and the keys. Linux: RLIMIT_CORE 0 and
// PR_SET_DUMPABLE 0. Windows: SetErrorMode without crash dialogs; nothing more is needed there,
// since other users' processes can't open ours.
void DisableCoreDumps();

// Tunes the heap for reading a large file at once: address space reserved ahead and asked for as
// huge pages where the system gives them on request (glibc). Call before anything large is
// allocated. Does nothing where there is no such tuning.
void TuneHeapForLargeFiles();

// Sets an environment variable of this process unless it is set already (a value the user gave
// wins). POSIX setenv without overwriting; Windows: _putenv_s after a getenv.
void SetEnvironmentDefault(const char* name, const char* value);

} // namespace velto::platform
