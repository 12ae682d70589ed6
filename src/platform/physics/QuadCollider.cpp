/*
 * Solves for the point where a local ray meets z = 0 and accepts it within half the size of the
 * centre, edges included.
 */
#include "QuadCollider.h"

#include <cmath>

namespace korva {

std::optional<float> QuadCollider::intersectLocal(const glm::vec3& origin, const glm::vec3& direction) const {
    if (std::abs(direction.z) < 1e-12f) return std::nullopt;  // parallel to the plane
    // Origin z = 5 and direction z = -2 give t = 2.5; a negative t lies behind the origin.
    float t = -origin.z / direction.z;
    if (t < 0.0f) return std::nullopt;
    glm::vec2 p = glm::vec2(origin + direction * t) - center;
    glm::vec2 half = glm::abs(size) * 0.5f;
    if (std::abs(p.x) > half.x || std::abs(p.y) > half.y) return std::nullopt;
    return t;
}

}  // namespace korva
