#pragma once
#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korva {

// A routine that waits across frames, written as a C++20 coroutine:
//
//   Routine Foo::load() {
//       co_await NextFrame{};          // resumes in the next frame
//       co_await Seconds{2.0};         // two seconds of engine time
//       co_await EndOfFrame{};         // after this frame has been drawn
//       co_await WaitUntil{[&] { return transfer.done(); }};
//       co_await bar();                // another routine, to its end
//   }
//
// A routine does nothing until started (Component::startRoutine runs it up to
// its first wait). Destroying the Routine object destroys the coroutine frame,
// and with it everything the routine holds (a pending transfer, say).
class Routine {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        bool finished = false;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                h.promise().finished = true;
                if (auto c = h.promise().continuation) return c;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    void start();
    bool done() const { return !handle_ || handle_.promise().finished; }
    bool valid() const { return static_cast<bool>(handle_); }
    void reset();

    // Awaiting a routine from another runs it to its end.
    bool await_ready() {
        if (handle_ && !handle_.promise().finished) start();
        return done();
    }
    void await_suspend(std::coroutine_handle<> parent) { handle_.promise().continuation = parent; }
    void await_resume() {}

private:
    Handle handle_;
};

// Where a suspended routine is parked until its condition holds. One per
// engine; awaiters find it through current().
class Scheduler {
public:
    enum class Phase { Frame, EndOfFrame };

    void parkNextFrame(Routine::Handle h);
    void parkSeconds(Routine::Handle h, double until);
    void parkEndOfFrame(Routine::Handle h);
    void parkUntil(Routine::Handle h, std::function<bool()> ready);

    // Resumes the routines whose wait is over; routines parked while this runs
    // wait for the next call.
    void resumeFrame(double now, std::uint64_t frame);
    void resumeEndOfFrame();
    std::size_t parkedCount() const;
    void clear();

    double now() const { return now_; }
    std::uint64_t frame() const { return frame_; }
    void setClock(double now, std::uint64_t frame) { now_ = now; frame_ = frame; }

    static Scheduler& current();
    static void setCurrent(Scheduler* s);

private:
    struct Parked {
        Routine::Handle handle;
        std::weak_ptr<bool> alive;
        double until = 0;
        std::uint64_t afterFrame = 0;
        std::function<bool()> ready;
    };
    static void resume(const Parked& p);
    std::vector<Parked> frame_waits_;
    std::vector<Parked> end_of_frame_;
    double now_ = 0;
    std::uint64_t frame_ = 0;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { Scheduler::current().parkNextFrame(h); }
    void await_resume() const noexcept {}
};

struct Seconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { Scheduler::current().parkSeconds(h, Scheduler::current().now() + seconds); }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { Scheduler::current().parkEndOfFrame(h); }
    void await_resume() const noexcept {}
};

// Waits for outside work (an HTTP transfer, say); the condition is tested once
// a frame, in the routine phase after the per-frame steps.
struct WaitUntil {
    std::function<bool()> ready;
    bool await_ready() const { return ready(); }
    void await_suspend(Routine::Handle h) { Scheduler::current().parkUntil(h, ready); }
    void await_resume() const noexcept {}
};

}  // namespace korva
