/*
 * Moves frame time forward, either by a fixed step or by the clamped steady-clock delta.
 */
#include "Clock.h"

#include <algorithm>

namespace korva {

void Clock::advance() {
    ++frames_;
    if (mode_ == ClockMode::Virtual) {
        delta_ = kVirtualStep;
        // Derived from the frame count, not summed, so rounding errors do not pile up: frame 3
        // gives 2/60 + 1/60.
        time_ = static_cast<double>(frames_ - 1) * kVirtualStep + kVirtualStep;
        return;
    }
    auto now = std::chrono::steady_clock::now();
    delta_ = std::clamp(std::chrono::duration<double>(now - last_).count(), 0.0, 0.1);
    last_ = now;
    time_ += delta_;
}

double Clock::realtimeSinceStartup() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

}  // namespace korva
