#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korva {

// Runs a handler once, on a worker thread, a given number of milliseconds
// after start(). The handler must be brief and thread-safe; the usual one
// just sets a TimerFlag for the main thread.
//
// stop() cancels a pending expiry and returns only once the worker is gone, so
// after it (and after the destructor) the handler does not run. A handler
// already running when stop() is called is waited for.
class OneShotTimer {
public:
    OneShotTimer() = default;
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Starts anew: a pending expiry is cancelled first and the full time counts.
    void start(int milliseconds, std::function<void()> handler);
    void stop();
    // Started and neither expired nor stopped.
    bool running() const { return running_.load(); }

private:
    void run(int milliseconds, std::function<void()> handler);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    std::atomic<bool> running_{false};
    std::thread worker_;
};

}  // namespace korva
