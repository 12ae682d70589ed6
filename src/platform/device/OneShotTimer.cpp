#include "OneShotTimer.h"

#include <chrono>

namespace korva {

OneShotTimer::~OneShotTimer() {
    stop();
    // Only left joinable when the handler itself destroyed its owner.
    if (worker_.joinable()) worker_.detach();
}

void OneShotTimer::start(int milliseconds, std::function<void()> handler) {
    stop();
    // Held until worker_ is set: the worker takes the lock before its handler
    // runs, so a handler that stops the timer sees its own thread in worker_.
    std::lock_guard lock(mutex_);
    cancelled_ = false;
    running_ = true;
    worker_ = std::thread(&OneShotTimer::run, this, milliseconds, std::move(handler));
}

void OneShotTimer::stop() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
    running_ = false;
    // A handler that stops its own timer cannot wait for itself.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void OneShotTimer::run(int milliseconds, std::function<void()> handler) {
    {
        std::unique_lock lock(mutex_);
        bool cancelled = wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return cancelled_; });
        if (cancelled) return;
    }
    running_ = false;
    handler();
}

}  // namespace korva
