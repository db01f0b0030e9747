/*
 * Hands the platform layer one handler that cleans up first and reports afterwards, so the message
 * can tell what became of a save.
 */
#include "cli/Interrupts.h"

#include "config/files/SafeFile.h"
#include "platform/Console.h"
#include "platform/Interrupts.h"

namespace velto::cli {

namespace {

// In a signal handler's context: only what is async-signal-safe.
void onInterrupt(platform::TInterrupt interrupt) noexcept {
    const int removed = RemoveTemporariesOfSavesInProgress();
    platform::WriteToStderrNow("velto-config: interrupted by ");
    platform::WriteToStderrNow(platform::NameOf(interrupt));
    // The count is tested first, so an abandoned save is reported even if an earlier one
    // completed.
    platform::WriteToStderrNow(removed > 0 ? "; the save was abandoned and the file left as it was\n"
                               : ASaveHasCompleted() ? "; the change had already been saved\n"
                                                     : "\n");
}

} // namespace

void InstallInterruptHandlers() {
    platform::InstallInterruptHandler(onInterrupt);
}

} // namespace velto::cli
