#include "platform/ThreadState.h"

#include <pthread.h>

#include <new>
#include <type_traits>

// The same on both systems: MinGW's threads library is a POSIX one (winpthreads), and it runs a
// key's destructor at the end of every thread it knows, std::thread's included.

namespace velto::platform {

static_assert(std::is_convertible_v<pthread_key_t, unsigned> && sizeof(pthread_key_t) <= sizeof(unsigned));

TThreadExitKey::TThreadExitKey(void (*destroy)(void*)) {
    pthread_key_t key{};
    if (pthread_key_create(&key, destroy) != 0) {
        throw std::bad_alloc(); // out of keys or memory: only a process in trouble gets here
    }
    FKey = static_cast<unsigned>(key);
}

void TThreadExitKey::Attach(void* object) const {
    if (pthread_setspecific(static_cast<pthread_key_t>(FKey), object) != 0) {
        throw std::bad_alloc();
    }
}

} // namespace velto::platform
