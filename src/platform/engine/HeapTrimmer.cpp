/*
 * Runs malloc_trim on a worker thread that sleeps until a flag is set under the mutex.
 */
#include "HeapTrimmer.h"

#include <malloc.h>

namespace korva {

// thread_ is declared last, so the mutex and flags exist before run() uses them.
HeapTrimmer::HeapTrimmer() : thread_([this] { run(); }) {}

HeapTrimmer::~HeapTrimmer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void HeapTrimmer::request() {
    {
        std::lock_guard lock(mutex_);
        asked_ = true;
    }
    wake_.notify_one();
}

std::uint64_t HeapTrimmer::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void HeapTrimmer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return asked_ || stop_; });
        // Stopping wins over a trim still asked for.
        if (stop_) return;
        asked_ = false;
        // Unlocked while trimming, so request() does not wait; an ask made meanwhile sets asked_
        // again for another round.
        lock.unlock();
        malloc_trim(0);
        lock.lock();
        ++finished_;
    }
}

}  // namespace korva
