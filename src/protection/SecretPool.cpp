/*
 * Sets a default size for Botan's locked memory pool.
 */
#include "protection/SecretPool.h"

#include "platform/ProcessSetup.h"

namespace velto {

void LimitLockedSecretPool() {
    platform::SetEnvironmentDefault("BOTAN_MLOCK_POOL_SIZE", "64");
}

} // namespace velto
