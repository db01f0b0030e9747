#include "platform/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace velto::platform {
namespace {

std::atomic<int> gDestroyed{0};

// Holds heap memory, as the cipher pools and scratch buffers do: the case MinGW's own thread_local
// destructors crash on.
struct Counted {
    std::string text = std::string(100, 'x');
    ~Counted() { ++gDestroyed; }
};

TEST(ThreadState, EachThreadHasItsOwnAndEndingThreadsDestroyTheirs) {
    gDestroyed = 0;
    Counted* mine = &ThreadState<Counted>();
    EXPECT_EQ(mine, &ThreadState<Counted>());

    constexpr int kThreads = 8;
    std::vector<Counted*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&seen, i] {
            Counted& state = ThreadState<Counted>();
            state.text += std::to_string(i);
            EXPECT_EQ(&state, &ThreadState<Counted>());
            seen[i] = &state;
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(gDestroyed, kThreads);
    for (Counted* state : seen) {
        EXPECT_NE(state, mine);
    }
    EXPECT_EQ(mine->text, std::string(100, 'x')); // untouched by the others
}

} // namespace
} // namespace velto::platform
