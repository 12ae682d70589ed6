#pragma once
#include "Collider.h"

namespace korva {

// An axis-aligned box in local space. A size of 0 on one axis is a flat
// rectangle (the drag floor is 100 x 0 x 100).
class BoxCollider : public Cloneable<BoxCollider, Collider> {
public:
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};

    std::string typeName() const override { return "BoxCollider"; }

protected:
    std::optional<float> intersectLocal(const glm::vec3& origin, const glm::vec3& direction) const override;
    glm::vec3 localCenter() const override { return center; }
};

}  // namespace korva
