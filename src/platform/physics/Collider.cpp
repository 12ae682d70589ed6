#include "Collider.h"

#include <cmath>

#include "platform/engine/SceneObject.h"

namespace korva {

std::optional<float> Collider::intersect(const Ray& ray) const {
    const glm::mat4& toWorld = transform().localToWorld();
    // A collapsed transform (a zero scale on some axis) has no inverse and
    // nothing to hit.
    if (std::abs(glm::determinant(glm::mat3(toWorld))) < 1e-12f) return std::nullopt;
    glm::mat4 toLocal = glm::inverse(toWorld);
    glm::vec3 origin = glm::vec3(toLocal * glm::vec4(ray.origin, 1.0f));
    glm::vec3 direction = glm::vec3(toLocal * glm::vec4(ray.direction, 0.0f));
    return intersectLocal(origin, direction);
}

glm::vec3 Collider::worldCenter() const { return transform().transformPoint(localCenter()); }

}  // namespace korva
