/*
 * Moves a stored pose part of the way towards each measured one. The first pose, or one beyond a
 * snap limit, is taken over unchanged and zeroes the speeds. Otherwise the smoothed speeds are
 * updated first, because they set the cutoffs that decide how much of the step and turn is
 * applied.
 */
#include "PoseFilter.h"

#include <cmath>

namespace korva::ar {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The blend of one low-pass step of one picture at a cutoff frequency.
double blend(double cutoff) { return 1.0 / (1.0 + 1.0 / (kTwoPi * cutoff)); }

double angleBetween(const glm::dquat& a, const glm::dquat& b) {
    double d = std::abs(glm::dot(a, b));
    return 2.0 * std::acos(std::min(1.0, d));
}

}  // namespace

CameraPose PoseFilter::filter(const CameraPose& measured) {
    if (!last_) {
        last_ = measured;
        velocity_ = glm::dvec3(0.0);
        angularSpeed_ = 0.0;
        return measured;
    }
    CameraPose& out = *last_;
    glm::dvec3 step = measured.position - out.position;
    double turn = angleBetween(out.rotation, measured.rotation);
    if (glm::length(step) > tuning_.snapDistance || turn > tuning_.snapAngle) {
        // With last_ empty the nested call takes the first-pose branch, so it goes one level deep.
        last_.reset();
        return filter(measured);
    }
    double speedBlend = blend(tuning_.speedCutoff);
    velocity_ += speedBlend * (step - velocity_);
    angularSpeed_ += speedBlend * (turn - angularSpeed_);

    double a = blend(tuning_.minCutoff + tuning_.positionBeta * glm::length(velocity_));
    out.position += a * step;
    double b = blend(tuning_.minCutoff + tuning_.rotationBeta * angularSpeed_);
    // q and -q are the same rotation; the sign nearer to the current one keeps the slerp on the
    // short way.
    glm::dquat target = glm::dot(out.rotation, measured.rotation) < 0 ? -measured.rotation : measured.rotation;
    out.rotation = glm::normalize(glm::slerp(out.rotation, target, b));
    return out;
}

}  // namespace korva::ar
