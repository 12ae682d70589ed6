#pragma once
#include "Collider.h"

namespace korva {

// A rectangle in the local x-y plane (z = 0), hit from either side.
class QuadCollider : public Cloneable<QuadCollider, Collider> {
public:
    glm::vec2 center{0.0f};
    glm::vec2 size{1.0f};

    std::string typeName() const override { return "QuadCollider"; }

protected:
    std::optional<float> intersectLocal(const glm::vec3& origin, const glm::vec3& direction) const override;
    glm::vec3 localCenter() const override { return glm::vec3(center, 0.0f); }
};

}  // namespace korva
