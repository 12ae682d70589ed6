#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

namespace korva {

// Triangles with positions and texture coordinates (and an optional colour a
// vertex). Shared between renderers; the GPU copy follows `version`.
struct Mesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colors;  // empty: white
    std::vector<std::uint32_t> indices;
    std::uint64_t version = 1;
    mutable std::shared_ptr<void> backendData;
    mutable std::uint64_t backendVersion = 0;

    // A quad in the x-y plane, `size` units large, with its origin at `pivot`
    // (fractions of the size; (0,0) is the lower left corner). Faces +z and -z.
    static std::shared_ptr<Mesh> quad(glm::vec2 size = {1, 1}, glm::vec2 pivot = {0.5f, 0.5f});
    // An axis-aligned box centred on the origin.
    static std::shared_ptr<Mesh> box(glm::vec3 size = {1, 1, 1});
    // The outline of a rectangle in the x-y plane as a thin band of quads.
    static std::shared_ptr<Mesh> frame(glm::vec2 size, float thickness, glm::vec2 pivot = {0.5f, 0.5f});
    // A flat ring in the x-z plane (y up), for floor indicators.
    static std::shared_ptr<Mesh> ring(float innerRadius, float outerRadius, int segments = 48);

    // Bounds in local space.
    glm::vec3 boundsMin() const;
    glm::vec3 boundsMax() const;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace korva
