#pragma once
#include <chrono>
#include <cstdint>

namespace korva {

enum class ClockMode { Real, Virtual };

// Engine time. Virtual: exactly 1/60 s a frame whatever the machine does, so
// headless runs are reproducible. Real: wall-clock deltas, clamped so a stall
// does not make animations jump.
class Clock {
public:
    explicit Clock(ClockMode mode = ClockMode::Virtual) : mode_(mode) {}
    static constexpr double kVirtualStep = 1.0 / 60.0;

    void advance();
    ClockMode mode() const { return mode_; }
    double time() const { return time_; }
    float deltaTime() const { return static_cast<float>(delta_); }
    std::uint64_t frameCount() const { return frames_; }
    // Seconds of real time since the clock was made.
    double realtimeSinceStartup() const;

private:
    ClockMode mode_;
    double time_ = 0;
    double delta_ = 0;
    std::uint64_t frames_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = started_;
};

}  // namespace korva
