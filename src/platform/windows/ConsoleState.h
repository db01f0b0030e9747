#pragma once

// The console's echo state, shared by the echo switch and the interrupt handler, which gives the
// echo back before the process ends.

#include <atomic>

namespace velto::platform::windows {

extern std::atomic<bool> gEchoOff;
extern std::atomic<unsigned long> gModeBefore;

void GiveEchoBack() noexcept;

} // namespace velto::platform::windows
