/*
 * Runs the process-wide memory set-up, the secret pool's limit before heap tuning.
 */
#include "config/ProcessMemory.h"

#include "platform/ProcessSetup.h"
#include "protection/SecretPool.h"

namespace velto {

void PrepareProcessMemory() {
    LimitLockedSecretPool();
    platform::TuneHeapForLargeFiles();
}

} // namespace velto
