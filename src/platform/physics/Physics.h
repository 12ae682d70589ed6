#pragma once
#include <limits>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gfx/Camera.h"

namespace korva {

class Scene;
class SceneObject;
class Collider;

struct RaycastHit {
    SceneObject* object = nullptr;  // the object that carries the collider
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};          // world space
    float distance = 0.0f;          // along the ray, world units
};

// Ray casts against the active, enabled colliders of a scene.
class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The nearest hit within maxDistance.
    static std::optional<RaycastHit> raycast(Scene& scene, const Ray& ray, float maxDistance = kInfinity);
    // Every hit within maxDistance, nearest first.
    static std::vector<RaycastHit> raycastAll(Scene& scene, const Ray& ray, float maxDistance = kInfinity);
};

}  // namespace korva
