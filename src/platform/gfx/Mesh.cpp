/*
 * Builds simple shapes as indexed triangle lists and measures a mesh's bounds. Each builder
 * returns a new mesh with one uv per vertex and no colours. Flat four-corner pieces go lower left,
 * lower right, upper right, upper left and split into triangles 0, 1, 2 and 0, 2, 3, a form that
 * LodGroup's rectangle check accepts from quad().
 */
#include "Mesh.h"

#include <algorithm>
#include <cmath>

namespace korva {

std::shared_ptr<Mesh> Mesh::quad(glm::vec2 size, glm::vec2 pivot) {
    auto m = std::make_shared<Mesh>();
    // The pivot ends up at the origin. LodGroup passes -lo / extent to put the lower left corner
    // at lo: width 4 and lo -1 give pivot 0.25, so x runs from -1 to 3.
    float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y;
    float x1 = x0 + size.x, y1 = y0 + size.y;
    m->positions = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->indices = {0, 1, 2, 0, 2, 3};
    return m;
}

std::shared_ptr<Mesh> Mesh::box(glm::vec3 s) {
    auto m = std::make_shared<Mesh>();
    glm::vec3 h = s * 0.5f;
    const glm::vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& normal : n) {
        // u must not be parallel to the normal, or the cross product would be zero and the face
        // would collapse to a line.
        glm::vec3 u = std::abs(normal.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        // With v = normal x u, u x v gives the normal back, so the triangles wind
        // counter-clockwise seen from outside. For +x: u is +y, v is +z.
        glm::vec3 v = glm::cross(normal, u);
        auto base = static_cast<std::uint32_t>(m->positions.size());
        glm::vec3 c = normal * h;
        glm::vec3 du = u * h, dv = v * h;
        m->positions.push_back(c - du - dv);
        m->positions.push_back(c + du - dv);
        m->positions.push_back(c + du + dv);
        m->positions.push_back(c - du + dv);
        m->uvs.insert(m->uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        m->indices.insert(m->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::frame(glm::vec2 size, float t, glm::vec2 pivot) {
    auto m = std::make_shared<Mesh>();
    float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y;
    float x1 = x0 + size.x, y1 = y0 + size.y;
    auto rect = [&](float a0, float b0, float a1, float b1) {
        auto base = static_cast<std::uint32_t>(m->positions.size());
        m->positions.insert(m->positions.end(), {{a0, b0, 0}, {a1, b0, 0}, {a1, b1, 0}, {a0, b1, 0}});
        m->uvs.insert(m->uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        m->indices.insert(m->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    // The lower and upper bands take the full width and the side bands fit between them, so no
    // corner is covered twice.
    rect(x0, y0, x1, y0 + t);
    rect(x0, y1 - t, x1, y1);
    rect(x0, y0 + t, x0 + t, y1 - t);
    rect(x1 - t, y0 + t, x1, y1 - t);
    return m;
}

std::shared_ptr<Mesh> Mesh::ring(float r0, float r1, int segments) {
    auto m = std::make_shared<Mesh>();
    segments = std::max(segments, 3);
    // One step more than there are segments: the last pair lies where the first does but has u =
    // 1, so the texture does not run backwards over the closing segment. 48 segments give 98
    // vertices.
    for (int i = 0; i <= segments; ++i) {
        float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
        float c = std::cos(a), s = std::sin(a);
        m->positions.push_back({c * r0, 0, s * r0});
        m->positions.push_back({c * r1, 0, s * r1});
        float u = static_cast<float>(i) / static_cast<float>(segments);
        m->uvs.push_back({u, 0});
        m->uvs.push_back({u, 1});
        if (i < segments) {
            // Pair i holds vertices 2i (inner) and 2i + 1 (outer); b + 2 and b + 3 belong to the
            // next pair, so the last pair starts no segment.
            auto b = static_cast<std::uint32_t>(i * 2);
            m->indices.insert(m->indices.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
        }
    }
    return m;
}

glm::vec3 Mesh::boundsMin() const {
    glm::vec3 lo(0.0f);
    if (positions.empty()) return lo;
    // Starting from a vertex rather than zero keeps the origin out of the bounds of a mesh that
    // lies away from it.
    lo = positions[0];
    for (const auto& p : positions) lo = glm::min(lo, p);
    return lo;
}

glm::vec3 Mesh::boundsMax() const {
    glm::vec3 hi(0.0f);
    if (positions.empty()) return hi;
    hi = positions[0];
    for (const auto& p : positions) hi = glm::max(hi, p);
    return hi;
}

}  // namespace korva
