/*
 * Runs posted jobs on a fixed set of threads. post() queues a job and wakes one worker; run()
 * chooses by size within the waiting bound, runs the job outside the lock so that others can queue
 * and fetch meanwhile, then raises finished_, which waitForFinished() watches. One mutex guards
 * the queue, the count and the stop flag.
 */
#include "PictureWorkers.h"

namespace korva {

PictureWorkers::PictureWorkers(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

PictureWorkers::~PictureWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void PictureWorkers::post(std::function<void()> job, std::size_t size) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(job), size, 0});
    }
    wake_.notify_one();
}

void PictureWorkers::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            // A dozen or two are queued at most: a scan is enough.
            auto next = jobs_.begin();
            for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
                if (it->passedOver >= kMostPassedOver) {
                    next = it;
                    break;
                }
                if (it->size > next->size) next = it;
            }
            // The jobs before the chosen one are those it overtakes. With sizes 5, 9 and 7 queued
            // the 9 runs and the 5 counts one; at six it stops the scan and runs whatever its
            // size.
            for (auto it = jobs_.begin(); it != next; ++it) ++it->passedOver;
            job = std::move(next->run);
            jobs_.erase(next);
        }
        job();
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        finishedOne_.notify_all();
    }
}

std::uint64_t PictureWorkers::finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

void PictureWorkers::waitForFinished(std::uint64_t seen, std::chrono::microseconds limit) {
    std::unique_lock lock(mutex_);
    finishedOne_.wait_for(lock, limit, [&] { return finished_ > seen; });
}

}  // namespace korva
