/*
 * Checks a timer that runs a handler once on a worker thread after some milliseconds, and a flag
 * that carries such an expiry back to the thread that polls it. Handlers report through promises
 * and atomics, and waits are bounded by kBound so that a missing expiry fails instead of hanging.
 * Stopping or destroying the timer from outside waits for a handler in progress, so results can be
 * read afterwards.
 */
#include "platform/device/OneShotTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/device/TimerFlag.h"

namespace korva {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 5s;  // far beyond any expiry used here

TEST(OneShotTimer, HandlerRunsOnceOnAWorkerThread) {
    OneShotTimer timer;
    std::promise<std::thread::id> ran;
    auto ranOn = ran.get_future();
    std::atomic<int> calls{0};
    timer.start(10, [&] {
        // Setting a promise twice throws, so only the first call does it; a second call would
        // still show up in the count.
        if (++calls == 1) ran.set_value(std::this_thread::get_id());
    });
    EXPECT_TRUE(timer.running());
    ASSERT_EQ(ranOn.wait_for(kBound), std::future_status::ready);
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());
    timer.stop();  // joins, so every call that would happen has happened
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(timer.running());
}

// A second timer with a longer time is the witness: once it has fired, the
// first one's expiry lies well in the past.
void waitPast(int milliseconds) {
    OneShotTimer witness;
    std::promise<void> fired;
    auto done = fired.get_future();
    witness.start(milliseconds, [&] { fired.set_value(); });
    // A fatal assertion leaves only this helper, which must return void for it; the calling test
    // carries on.
    ASSERT_EQ(done.wait_for(kBound), std::future_status::ready);
}

TEST(OneShotTimer, StopBeforeExpiryMeansTheHandlerNeverRuns) {
    OneShotTimer timer;
    std::atomic<bool> ran{false};
    timer.start(20, [&] { ran = true; });
    timer.stop();
    EXPECT_FALSE(timer.running());
    waitPast(80);
    EXPECT_FALSE(ran.load());
}

TEST(OneShotTimer, RestartCountsTheFullTimeAnewAndDropsTheOldHandler) {
    OneShotTimer timer;
    std::atomic<int> first{0}, second{0};
    timer.start(20, [&] { ++first; });
    timer.start(300, [&] { ++second; });
    // 40 ms lies past the dropped 20 ms expiry but well before the new one at 300 ms. The later
    // wait of 400 ms then passes that one too.
    waitPast(40);
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 0) << "fired before its own time";
    waitPast(400);
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 1);
    EXPECT_FALSE(timer.running()) << "expired";
}

TEST(OneShotTimer, DestructionCancelsWithoutWaitingForTheExpiry) {
    std::atomic<bool> ran{false};
    auto begin = std::chrono::steady_clock::now();
    {
        OneShotTimer timer;
        timer.start(60'000, [&] { ran = true; });
    }
    // Waiting out the 60 s expiry would break the 5 s bound.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kBound);
    EXPECT_FALSE(ran.load());
}

TEST(OneShotTimer, DestructionWaitsForARunningHandler) {
    std::atomic<bool> finished{false};
    std::promise<void> entered;
    auto inHandler = entered.get_future();
    {
        OneShotTimer timer;
        timer.start(1, [&] {
            entered.set_value();
            std::this_thread::sleep_for(30ms);  // still busy when the owner goes
            finished = true;
        });
        // The handler must have begun before the block ends; otherwise destruction could cancel it
        // and `finished` would rightly stay false.
        ASSERT_EQ(inHandler.wait_for(kBound), std::future_status::ready);
    }
    EXPECT_TRUE(finished.load()) << "the owner went while its handler still ran";
}

TEST(OneShotTimer, HandlerMayStopItsOwnTimer) {
    OneShotTimer timer;
    std::promise<void> done;
    auto finished = done.get_future();
    timer.start(1, [&] {
        // This runs on the worker itself, which cannot join its own thread, so stop() has to
        // return without waiting for it.
        timer.stop();
        done.set_value();
    });
    ASSERT_EQ(finished.wait_for(kBound), std::future_status::ready);
    timer.start(1, [] {});  // and the timer is usable afterwards
    timer.stop();
}

TEST(TimerFlag, RaisedOnTheWorkerConsumedOnceHere) {
    TimerFlag flag;
    EXPECT_FALSE(flag.consume());
    OneShotTimer timer;
    timer.start(5, [&] { flag.raise(); });
    auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!flag.raised() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // raised() only looks, so the polling loop leaves the flag set for consume(), which clears it.
    EXPECT_TRUE(flag.consume());
    EXPECT_FALSE(flag.consume()) << "one expiry is acted on once";
}

}  // namespace
}  // namespace korva
