#pragma once
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/gfx/Camera.h"

namespace korva {

// A shape that ray casts and presses can hit. Shapes are described in the
// object's local space; the world transform (with rotation and non-uniform
// scale) is applied by casting the ray into local space.
class Collider : public Component {
public:
    // Distance along `ray` (world space, normalised direction) to the first
    // entry into the shape, or none. A ray that starts inside a box does not
    // hit that box, so a camera standing in a volume still sees past it.
    std::optional<float> intersect(const Ray& ray) const;

    // The shape's centre in world space (where a scripted press aims).
    glm::vec3 worldCenter() const;

    std::string typeName() const override { return "Collider"; }

protected:
    // `origin` and `direction` are in local space; `direction` is not
    // normalised, so the returned parameter is the world distance.
    virtual std::optional<float> intersectLocal(const glm::vec3& origin, const glm::vec3& direction) const = 0;
    virtual glm::vec3 localCenter() const = 0;
};

}  // namespace korva
