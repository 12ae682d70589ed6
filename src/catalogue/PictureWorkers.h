#pragma once
#include <condition_variable>
#include <cstddef>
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

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace korva
