#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "Camera.h"
#include "Material.h"
#include "Mesh.h"

namespace korva {

class Scene;

// One mesh to draw: the renderer's mesh and material, or a sprite as a unit
// quad scaled to its rectangle.
struct DrawItem {
    const Mesh* mesh = nullptr;
    const Texture* texture = nullptr;  // null: plain colour
    bool lit = false;
    bool doubleSided = true;
    bool transparent = false;
    glm::mat4 model{1.0f};
    glm::vec4 color{1.0f};
    glm::vec4 uvRect{0, 0, 1, 1};  // u0, v0, width, height within the texture
    int queue = Material::kGeometryQueue;
    int order = 0;          // sprite sorting order
    float distance = 0.0f;  // from the camera, for back-to-front order
};

// A run of consecutive entries of the drawing order that one draw covers.
struct DrawBatch {
    std::size_t first = 0;
    std::size_t count = 0;
};

// What one camera sees this frame, in drawing order: opaque items grouped
// by mesh, texture and shading (so thousands of planks with a handful of
// materials make a handful of batches), then transparent ones back to front.
// Shared by both backends, so the null backend reports the same figures the
// GL backend draws.
class DrawList {
public:
    DrawList();
    void build(Scene& scene, const Camera& camera);

    // Every item of the frame, in no particular order.
    const std::vector<DrawItem>& items() const { return items_; }
    const std::vector<DrawBatch>& batches() const { return batches_; }
    // The i-th item of a batch. Batches hold positions in the drawing order,
    // not copies: a frame with thousands of planks moves no items around.
    const DrawItem& at(const DrawBatch& batch, std::size_t i) const { return items_[drawOrder_[batch.first + i]]; }
    const Mesh& spriteQuad() const { return *spriteQuad_; }

private:
    void addMeshes(Scene& scene, std::uint32_t mask, const glm::vec3& eye);
    void addSprites(Scene& scene, std::uint32_t mask, const glm::vec3& eye);
    void groupOpaque();
    void sortTransparent();

    struct BatchKey {
        const Mesh* mesh;
        const Texture* texture;
        bool lit;
        bool doubleSided;
        int queue;
        bool operator==(const BatchKey&) const = default;
    };
    struct BatchKeyHash {
        std::size_t operator()(const BatchKey& k) const;
    };

    MeshPtr spriteQuad_;
    std::vector<DrawItem> transparent_;
    std::vector<DrawItem> items_;  // the opaque ones as found, then the transparent ones
    std::vector<std::uint32_t> drawOrder_;  // indices into items_
    std::vector<DrawBatch> batches_;
    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> groupOf_;
    std::vector<std::vector<std::size_t>> groups_;  // the first groupCount_ are this frame's
    std::size_t groupCount_ = 0;
    std::vector<std::size_t> order_;
};

}  // namespace korva
