#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace korva {

// A few threads for self-contained work the main thread would otherwise wait
// on in turn, such as decoding several pictures at once. Jobs get nothing of
// the scene or the log; the caller takes their results on its own thread.
class Workers {
public:
    // One pool for the process, started on first use.
    static Workers& shared();

    explicit Workers(std::size_t threads);
    ~Workers();  // finishes the queued jobs, then joins
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    template <class F>
    std::future<std::invoke_result_t<F>> run(F job) {
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(job));
        std::future<std::invoke_result_t<F>> result = task->get_future();
        enqueue([task] { (*task)(); });
        return result;
    }

    std::size_t size() const { return threads_.size(); }

private:
    void enqueue(std::function<void()> job);
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace korva
