#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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

    void post(std::function<void()> job);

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
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace korva
