/*
 * Finds where a ray enters an axis-aligned box by narrowing the stretch of the ray that lies
 * between each pair of faces.
 */
#include "BoxCollider.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korva {

std::optional<float> BoxCollider::intersectLocal(const glm::vec3& origin, const glm::vec3& direction) const {
    glm::vec3 lo = center - glm::abs(size) * 0.5f;
    glm::vec3 hi = center + glm::abs(size) * 0.5f;
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        float o = origin[axis], d = direction[axis];
        // Parallel to these faces, the ray misses unless it starts between them; dividing by d
        // would be meaningless.
        if (std::abs(d) < 1e-12f) {
            if (o < lo[axis] || o > hi[axis]) return std::nullopt;
            continue;
        }
        float t0 = (lo[axis] - o) / d, t1 = (hi[axis] - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        // From z = -5 along +z, faces at -1 and 1 give 4 and 6, so the hit is 4.
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        if (tNear > tFar) return std::nullopt;
    }
    if (tNear < 0.0f) return std::nullopt;  // behind the origin, or the origin is inside
    return tNear;
}

}  // namespace korva
