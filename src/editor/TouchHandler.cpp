/*
 * Turns raw touches into single-finger queries and a two-finger twist and pinch on
 * AugmentationObject. While fewer than two fingers are down, Update keeps recording the object's
 * scale and rotation; the first two-finger frame records the fingers' angle and distance. Later
 * frames are computed from these starting values and not from the previous frame, so rounding does
 * not add up over a gesture. The single-finger queries share one static touch count.
 */
#include "TouchHandler.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"

namespace korva {
namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kTwistFactor = -3.0f;

Input* currentInput() { return Engine::hasCurrent() ? Engine::current().input() : nullptr; }

}  // namespace

std::int32_t TouchHandler::sLastTouchCount = 0;

// Undoes yaw * pitch * roll. The turned forward axis gives pitch and yaw; taking both out of q
// leaves the roll, read off the right axis. For a pure yaw of 120 degrees, forward is (0.87, 0,
// -0.5), so pitch is 0 and atan2 returns the full 120.
glm::vec3 TouchHandler::eulerYawFirst(const glm::quat& q) {
    glm::vec3 f = q * glm::vec3(0, 0, 1);
    // Rounding can push f.y just past 1, where asin would give NaN.
    float pitch = std::asin(glm::clamp(-f.y, -1.0f, 1.0f));
    float yaw = std::atan2(f.x, f.z);
    glm::quat rest = glm::inverse(glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0))) * q;
    glm::vec3 right = rest * glm::vec3(1, 0, 0);
    float roll = std::atan2(right.y, right.x);
    return glm::degrees(glm::vec3(pitch, yaw, roll));
}

// The factors must keep this order, roll applied first and yaw last, to match eulerYawFirst.
glm::quat TouchHandler::fromEulerYawFirst(const glm::vec3& d) {
    glm::vec3 r = glm::radians(d);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

bool TouchHandler::IsSingleFingerDown() {
    Input* input = currentInput();
    if (!input) return false;
    int count = input->touchCount();
    // A count of one is not noted, so the value tells what came before the finger: 0 then 1
    // passes, 2 then 1 fails until a 0 is seen. It is noted only when this runs, so callers have
    // to poll in frames without touches too.
    if (count == 0 || count >= 2) sLastTouchCount = count;
    return count == 1 && input->getTouch(0).fingerId == 0 && sLastTouchCount == 0;
}

const Touch* TouchHandler::singleTouch() {
    if (!IsSingleFingerDown()) return nullptr;
    return &currentInput()->getTouch(0);
}

bool TouchHandler::sIsSingleFingerStationary() {
    const Touch* t = singleTouch();
    return t && t->phase == TouchPhase::Stationary;
}

bool TouchHandler::sIsSingleFingerDragging() {
    const Touch* t = singleTouch();
    return t && t->phase == TouchPhase::Moved;
}

// The angle is that of the line from second to first, in degrees from -180 to 180.
void TouchHandler::GetTouchAngleAndDistance(const Touch& first, const Touch& second, float& angle, float& distance) {
    glm::vec2 d = first.position - second.position;
    distance = glm::length(d);
    angle = std::atan2(d.y, d.x) * kRadToDeg;
}

void TouchHandler::cacheAugmentation() {
    SceneObject* target = AugmentationObject.get();
    if (!target) return;
    // The x scale stands for all three axes; a pinch writes one value to each of them.
    mCachedAugmentationScale = target->transform().localScale().x;
    mCachedAugmentationRotation = eulerYawFirst(target->transform().localRotation());
}

void TouchHandler::Start() { cacheAugmentation(); }

void TouchHandler::Update() {
    Input* input = currentInput();
    SceneObject* target = AugmentationObject.get();
    if (!input) return;
    int count = input->touchCount();
    if (count == 2 && target) {
        float angle = 0, distance = 0;
        GetTouchAngleAndDistance(input->getTouch(0), input->getTouch(1), angle, distance);
        if (mIsFirstFrameWithTwoTouches) {
            mCachedTouchAngle = angle;
            mCachedTouchDistance = distance;
            mIsFirstFrameWithTwoTouches = false;
        }
        // Two fingers that came down on one point give no distance to
        // compare with; the scale then stays as it was.
        float ratio = mCachedTouchDistance > 0.0f ? distance / mCachedTouchDistance : 1.0f;
        // A starting scale of 0.8 with fingers going from 200 to 300 apart gives 0.8 * 1.5 = 1.2;
        // a result of 3 would be held at 2.
        float scale = glm::clamp(mCachedAugmentationScale * ratio, SCALE_RANGE_MIN, SCALE_RANGE_MAX);
        if (EnableRotation) {
            glm::vec3 e = mCachedAugmentationRotation;
            // The jump of the angle at 180 degrees does no harm because the factor is a whole
            // number: from 179 to -179 the difference is -358, times -3 is 1074, the same
            // direction as the -6 that a real turn of 2 degrees gives.
            e.y += (angle - mCachedTouchAngle) * kTwistFactor;
            target->transform().setLocalRotation(fromEulerYawFirst(e));
        }
        if (EnableRotation && EnablePinchScaling) target->transform().setLocalScale(glm::vec3(scale));
    } else if (count < 2) {
        // Runs in each frame with fewer than two fingers, so a gesture starts from the object's
        // latest pose. Three or more fingers leave the starting values alone, and going back to
        // two continues the same gesture.
        cacheAugmentation();
        mIsFirstFrameWithTwoTouches = true;
    }
    if (count == 6) EnablePinchScaling = true;
    else if (count == 5) EnablePinchScaling = false;
}

}  // namespace korva
