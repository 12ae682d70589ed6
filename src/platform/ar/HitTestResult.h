#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace korva::ar {

// A point on a detected plane, in world space; `rotation` has the plane's
// normal as its up axis.
struct HitTestResult {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace korva::ar
