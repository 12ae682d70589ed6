#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korva {

// A few threads that decode, re-encode and write downloaded pictures while
// the main thread keeps drawing frames. Jobs touch only their own data and
// files; they never log and never reach the engine, so the main thread's
// state needs no lock. A job still queued when the workers go is dropped,
// one already running is finished first.
class PictureWorkers {
public:
    explicit PictureWorkers(std::size_t threads);
    ~PictureWorkers();
    PictureWorkers(const PictureWorkers&) = delete;
    PictureWorkers& operator=(const PictureWorkers&) = delete;

    // The largest queued job runs first (by `size`, e.g. the download's
    // bytes; equal sizes in posting order), unless an older one has already
    // been passed over kMostPassedOver times: then the oldest such runs.
    // Taken in the order they came, a large picture posted late kept one
    // worker busy at the load's end while the others had nothing left to
    // do; the bound keeps a small picture that the load takes in entry
    // order from waiting behind every larger one after it.
    void post(std::function<void()> job, std::size_t size = 0);
    static constexpr int kMostPassedOver = 6;

    // How many jobs have run to their end so far.
    std::uint64_t finished();
    // Returns once more than `seen` jobs have finished, or after `limit`:
    // the loader waits here for its next picture instead of sleeping a
    // fixed slice, which a busy machine stretches to several times its
    // length.
    void waitForFinished(std::uint64_t seen, std::chrono::microseconds limit);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finishedOne_;
    std::uint64_t finished_ = 0;
    struct Job {
        std::function<void()> run;
        std::size_t size;
        int passedOver = 0;
    };
    std::vector<Job> jobs_;  // in posting order
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace korva
