#pragma once

namespace velto {

// Call first in main, before any secret is made. Botan locks its pool for secrets page by page
// when the first one is made, and its 512 KiB default takes longer to lock and release than a
// whole short run. Keys and the values being worked on fit in 64 KiB; a secret beyond the pool is
// kept in ordinary memory and wiped all the same. A size the user sets
// (BOTAN_MLOCK_POOL_SIZE) wins.
void LimitLockedSecretPool();

} // namespace velto
