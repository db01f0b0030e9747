#include "protection/SecretPool.h"

#include <cstdlib>

namespace velto {

void LimitLockedSecretPool() {
    ::setenv("BOTAN_MLOCK_POOL_SIZE", "64", /*overwrite=*/0);
}

} // namespace velto
