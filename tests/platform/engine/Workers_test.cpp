#include "platform/engine/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace korva;

// Jobs really run side by side: two that each wait for the other to have
// started can only both finish on two threads.
TEST(Workers, JobsRunSideBySideAndHandBackResultsAndErrors) {
    Workers pool(2);
    std::atomic<int> started{0};
    auto meet = [&started] {
        started.fetch_add(1);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return started.load();
    };
    auto a = pool.run(meet), b = pool.run(meet);
    EXPECT_EQ(a.get(), 2);
    EXPECT_EQ(b.get(), 2);
    auto failing = pool.run([]() -> int { throw std::runtime_error("kaputt"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_EQ(pool.run([] { return 7; }).get(), 7);  // the thread that threw still works
}

TEST(Workers, EndingThePoolFinishesWhatIsQueued) {
    std::atomic<int> done{0};
    {
        Workers pool(1);
        for (int i = 0; i < 20; ++i)
            pool.run([&done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                done.fetch_add(1);
            });
    }
    EXPECT_EQ(done.load(), 20);
}
