#pragma once

#ifndef VELTO_PLATFORM_INTERNALS
#error "An internal header of the platform layer: other layers include its public headers only"
#endif

// The terminal state that TEchoOff changes and the interrupt handlers put back: shared by the
// console and the interrupt handlers of one system's implementation.

namespace velto::platform::posix {

// Puts the terminal's settings from before TEchoOff back, when one is active. Async-signal-safe.
void RestoreTerminal() noexcept;
// Turns echo off again after a stop, when a TEchoOff is active. Async-signal-safe.
void QuietTerminalAgain() noexcept;

} // namespace velto::platform::posix
