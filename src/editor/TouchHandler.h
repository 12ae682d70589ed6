#pragma once
#include <cstdint>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

class SceneObject;
struct Touch;

// Reads the touch screen for the floor placement: whether one finger is
// down, dragging or resting, and the two-finger twist (turning the
// augmentation object about the vertical, three times the fingers' turn) and
// pinch (its scale before the gesture times the change of the fingers'
// distance, kept between 0.1 and 2.0). Six fingers switch pinch scaling on,
// five off.
class TouchHandler : public Component {
public:
    static constexpr float SCALE_RANGE_MIN = 0.1f;
    static constexpr float SCALE_RANGE_MAX = 2.0f;

    Ref<SceneObject> AugmentationObject;
    bool EnableRotation = false;
    bool EnablePinchScaling = false;

    // Shared by every handler: the touch count as last seen with no finger or
    // with several, so a finger left over from a two-finger gesture does not
    // count as a single finger until all were lifted.
    static std::int32_t sLastTouchCount;

    static bool sIsSingleFingerStationary();
    static bool sIsSingleFingerDragging();

    void Start() override;
    void Update() override;

    std::string typeName() const override { return "TouchHandler"; }

    // The turn of a rotation about the vertical, as yaw, pitch and roll in
    // degrees (yaw first): a yaw of any size comes back as the yaw, so adding
    // to it turns the object the way the fingers turn.
    static glm::vec3 eulerYawFirst(const glm::quat& rotation);
    static glm::quat fromEulerYawFirst(const glm::vec3& degrees);

private:
    static bool IsSingleFingerDown();
    static const Touch* singleTouch();
    static void GetTouchAngleAndDistance(const Touch& first, const Touch& second, float& angle, float& distance);
    void cacheAugmentation();

    float mCachedAugmentationScale = 1.0f;
    glm::vec3 mCachedAugmentationRotation{0.0f};
    float mCachedTouchAngle = 0.0f;
    float mCachedTouchDistance = 0.0f;
    bool mIsFirstFrameWithTwoTouches = true;
};

}  // namespace korva
