/*
 * Starts, resumes and destroys coroutines, and holds the waiting ones in two lists, one for frame
 * waits and one for the end of a frame. Each parked entry carries a weak copy of the routine's
 * alive flag, tested before its handle is used. The entries own nothing: the Routine object owns
 * the coroutine frame, and resetting it makes its entries stale.
 */
#include "Routine.h"

#include <exception>
#include <stdexcept>

#include "Log.h"

namespace korva {

void Routine::promise_type::unhandled_exception() {
    // Rethrown to recover its type. The error stops here, so the coroutine reaches its final
    // suspend and an awaiting parent goes on as after a normal end.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::error(std::string("Routine ended by an error: ") + e.what());
    } catch (...) {
        Log::error("Routine ended by an unknown error");
    }
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        reset();
        // Emptying other leaves a single owner, so the frame is destroyed only once.
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

void Routine::reset() {
    if (!handle_) return;
    *handle_.promise().alive = false;
    handle_.destroy();
    handle_ = {};
}

void Routine::start() {
    // Resuming a coroutine at its final suspend is undefined, hence the finished test.
    if (handle_ && !handle_.promise().finished) handle_.resume();
}

namespace {
Scheduler* g_current = nullptr;
}

Scheduler& Scheduler::current() {
    if (!g_current) {
        static Scheduler fallback;
        return fallback;
    }
    return *g_current;
}
void Scheduler::setCurrent(Scheduler* s) { g_current = s; }

void Scheduler::parkNextFrame(Routine::Handle h) {
    frame_waits_.push_back({h, h.promise().alive, 0, frame_, {}});
}
void Scheduler::parkSeconds(Routine::Handle h, double until) {
    frame_waits_.push_back({h, h.promise().alive, until, frame_, {}});
}
void Scheduler::parkEndOfFrame(Routine::Handle h) { end_of_frame_.push_back({h, h.promise().alive, 0, frame_, {}}); }
void Scheduler::parkUntil(Routine::Handle h, std::function<bool()> ready) {
    frame_waits_.push_back({h, h.promise().alive, 0, frame_, std::move(ready)});
}

void Scheduler::resume(const Parked& p) {
    auto alive = p.alive.lock();
    if (alive && *alive) p.handle.resume();
}

void Scheduler::resumeFrame(double now, std::uint64_t frame) {
    now_ = now;
    frame_ = frame;
    std::vector<Parked> waiting;
    waiting.swap(frame_waits_);
    // A tiny tolerance keeps Seconds{1} at exactly 60 virtual frames despite
    // the rounding of n/60.
    constexpr double kEpsilon = 1e-9;
    std::vector<Parked> keep;
    for (auto& p : waiting) {
        auto alive = p.alive.lock();
        if (!alive || !*alive) continue;
        bool due;
        if (p.ready) {
            // The condition alone decides, so it can hold in the same frame the routine was
            // parked.
            due = p.ready();
        } else {
            // Parked by NextFrame in frame 10, an entry fails 10 > 10 and is due in frame 11.
            due = frame > p.afterFrame && now + kEpsilon >= p.until;
        }
        if (due) {
            p.handle.resume();
        } else {
            keep.push_back(std::move(p));
        }
    }
    // Routines parked during the resumes above are in frame_waits_ already.
    keep.insert(keep.end(), std::make_move_iterator(frame_waits_.begin()), std::make_move_iterator(frame_waits_.end()));
    frame_waits_.swap(keep);
}

void Scheduler::resumeEndOfFrame() {
    std::vector<Parked> waiting;
    waiting.swap(end_of_frame_);
    // Liveness is tested just before each resume, as an earlier routine may destroy a later one.
    for (auto& p : waiting) resume(p);
}

// Entries of destroyed routines count until a resume pass or clear() drops them.
std::size_t Scheduler::parkedCount() const { return frame_waits_.size() + end_of_frame_.size(); }
void Scheduler::clear() {
    frame_waits_.clear();
    end_of_frame_.clear();
}

}  // namespace korva
