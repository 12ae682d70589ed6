#pragma once
#include <optional>

#include "MarkerTracker.h"

namespace korva::ar {

// Smooths the camera pose a picture at a time: a still camera should show a
// still floor although every picture's corners carry a little noise, and a
// moving camera must not see the floor trail behind. The smoothing follows
// the speed (an adaptive low-pass: the faster the pose moves, the less it is
// smoothed), for position and orientation each. Units are per picture, so a
// video gives the same result however fast it is played.
class PoseFilter {
public:
    struct Tuning {
        double minCutoff = 0.015;      // cycles a picture, at rest
        double positionBeta = 25.0;    // added cutoff per metre a picture of speed
        double rotationBeta = 12.0;    // added cutoff per radian a picture of speed
        double speedCutoff = 0.15;     // smoothing of the speed estimate itself
        double snapDistance = 0.25;    // metres: a jump this large is a new view, not motion
        double snapAngle = 0.35;       // radians
    };

    PoseFilter() = default;
    explicit PoseFilter(Tuning tuning) : tuning_(tuning) {}

    CameraPose filter(const CameraPose& measured);
    void reset() { last_.reset(); }

private:
    Tuning tuning_;
    std::optional<CameraPose> last_;
    glm::dvec3 velocity_{0.0};
    double angularSpeed_ = 0.0;
};

}  // namespace korva::ar
