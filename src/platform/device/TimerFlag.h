#pragma once
#include <atomic>

namespace korva {

// The one value a timer's worker thread hands to the main thread: raised
// there, consumed here, so an expiry is acted on exactly once.
class TimerFlag {
public:
    void raise() { value_.store(true); }
    // True once per raise.
    bool consume() { return value_.exchange(false); }
    bool raised() const { return value_.load(); }

private:
    std::atomic<bool> value_{false};
};

}  // namespace korva
