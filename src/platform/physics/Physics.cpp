/*
 * Casts a ray against a scene's active colliders, either for the nearest hit or for a list sorted
 * by distance. Both paths scale the direction to unit length first, so the parameter a collider
 * returns can be compared with maxDistance as a world distance, and both report nothing for a zero
 * direction.
 */
#include "Physics.h"

#include <algorithm>

#include "Collider.h"
#include "platform/engine/Scene.h"

namespace korva {
namespace {

Ray normalised(const Ray& ray) {
    float len = glm::length(ray.direction);
    // A zero direction comes back unchanged instead of being divided by zero; both callers test
    // for it afterwards.
    if (len <= 0.0f) return ray;
    return {ray.origin, ray.direction / len};
}

}  // namespace

std::vector<RaycastHit> Physics::raycastAll(Scene& scene, const Ray& rawRay, float maxDistance) {
    std::vector<RaycastHit> hits;
    Ray ray = normalised(rawRay);
    if (glm::length(ray.direction) <= 0.0f) return hits;
    for (Collider* c : scene.activeComponents<Collider>()) {
        std::optional<float> t = c->intersect(ray);
        if (!t || *t > maxDistance) continue;
        hits.push_back({&c->object(), c, ray.at(*t), *t});
    }
    // Hits at equal distance keep the order in which the scene listed their colliders.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

std::optional<RaycastHit> Physics::raycast(Scene& scene, const Ray& rawRay, float maxDistance) {
    Ray ray = normalised(rawRay);
    if (glm::length(ray.direction) <= 0.0f) return std::nullopt;
    std::optional<RaycastHit> best;
    for (Collider* c : scene.activeComponents<Collider>()) {
        std::optional<float> t = c->intersect(ray);
        // An equal distance does not replace the current best, so the collider listed first wins a
        // tie, as in raycastAll.
        if (!t || *t > maxDistance || (best && *t >= best->distance)) continue;
        best = RaycastHit{&c->object(), c, ray.at(*t), *t};
    }
    return best;
}

}  // namespace korva
