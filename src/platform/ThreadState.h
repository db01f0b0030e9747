#pragma once

#include <memory>

// State of one thread (cipher pools, scratch buffers, converters) that is destroyed, and so wiped,
// when the thread ends. A thread_local object with a destructor is not safe on every system we
// build for: MinGW's emulated TLS may free its storage before the destructor runs at thread exit,
// which crashes the thread. Here the object lives on the heap, found through a plain thread_local
// pointer, and the threads library destroys it.

namespace velto::platform {

// One per kind of state: the threads library calls destroy with each thread's object at its end.
class TThreadExitKey {
public:
    explicit TThreadExitKey(void (*destroy)(void*));
    TThreadExitKey(const TThreadExitKey&) = delete;
    TThreadExitKey& operator=(const TThreadExitKey&) = delete;

    // Hands this thread's object over, to be destroyed when the thread ends.
    void Attach(void* object) const;

private:
    unsigned FKey;
};

// This thread's T, made on first use. Each T is its own kind of state.
template <class T> T& ThreadState() {
    static const TThreadExitKey key([](void* object) { delete static_cast<T*>(object); });
    thread_local T* state = nullptr;
    if (state == nullptr) {
        auto made = std::make_unique<T>();
        key.Attach(made.get());
        state = made.release();
    }
    return *state;
}

} // namespace velto::platform
