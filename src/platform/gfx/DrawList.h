#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "Camera.h"
#include "LodGroup.h"
#include "Material.h"
#include "Mesh.h"

namespace korva {

class MeshRenderer;
class Scene;

// One mesh to draw: the renderer's mesh and material, or a sprite as a unit
// quad scaled to its rectangle.
struct DrawItem {
    // Written out by the draw list thousands of times a frame: an empty
    // constructor keeps emplace_back() from zeroing all of it first.
    DrawItem() {}
    const Mesh* mesh = nullptr;
    const Texture* texture = nullptr;  // null: plain colour
    // Where it stands in the world: its transform's world matrix, valid while
    // the frame is drawn. Pointing at it instead of copying it keeps an item
    // small, and thousands of them a frame then stay in cache.
    const glm::mat4* model = nullptr;
    glm::vec4 color{1.0f};
    glm::vec4 uvRect{0, 0, 1, 1};  // u0, v0, width, height within the texture
    int queue = Material::kGeometryQueue;
    int order = 0;          // sprite sorting order
    float distance = 0.0f;  // from the camera, for back-to-front order
    bool lit = false;
    bool doubleSided = true;
    bool transparent = false;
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
    // `screen` is the size in pixels the camera draws to.
    void build(Scene& scene, const Camera& camera, glm::ivec2 screen);
    // The same list in two steps, for a renderer that starts drawing the
    // background before the content is known: `buildAsBefore` takes the far
    // groups to be those the previous build found, without checking them
    // (the check reads every group, and the background's drawing would wait
    // for it); `settleFarGroups` then checks them and mends the list where
    // they changed. Until it is called, groups may be missing from the list;
    // its background batches (render queues before the geometry queue, where
    // no group composes) are final from the first step on.
    void buildAsBefore(Scene& scene, const Camera& camera);
    void settleFarGroups(Scene& scene, const Camera& camera, glm::ivec2 screen);

    // Every item of the frame, in no particular order.
    const std::vector<DrawItem>& items() const { return items_; }
    const std::vector<DrawBatch>& batches() const { return batches_; }
    // The i-th item of a batch. Batches hold positions in the drawing order,
    // not copies: a frame with thousands of planks moves no items around.
    const DrawItem& at(const DrawBatch& batch, std::size_t i) const { return items_[drawOrder_[batch.first + i]]; }
    const Mesh& spriteQuad() const { return *spriteQuad_; }

private:
    struct Far {
        const LodGroup::Proxy* proxy;
        const glm::mat4* model;
    };
    void reset();
    // Marks the renderers of far groups as covered by this build; tells
    // whether any of them was not marked `before`.
    bool findFarGroups(Scene& scene, const Camera& camera, glm::ivec2 screen, std::uint64_t before);
    void addFarGroups();
    // Skips the renderers marked `covered`.
    void addMeshes(Scene& scene, std::uint32_t mask, const glm::vec3& eye, std::uint64_t covered);
    void addSprites(Scene& scene, std::uint32_t mask, const glm::vec3& eye);
    void orderGroups();
    void sortTransparent();
    void appendTransparent();
    void addRest(Scene& scene, const Camera& camera, std::uint64_t covered);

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
    std::size_t groupFor(const BatchKey& key);
    std::size_t newRecentGroup(const BatchKey& key);

    MeshPtr spriteQuad_;
    std::vector<DrawItem> transparent_;
    std::vector<glm::mat4> spriteModels_;  // what sprite items point at
    std::vector<DrawItem> items_;  // the opaque ones as found, then the transparent ones
    std::vector<std::uint32_t> drawOrder_;  // indices into items_
    std::vector<DrawBatch> batches_;
    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> groupOf_;
    std::vector<std::vector<std::uint32_t>> groups_;  // the first groupCount_ are this frame's
    std::size_t groupCount_ = 0;
    // The items of one plank or piece of furniture take turns among a few
    // groups; the last few keys answer most items without hashing.
    static constexpr std::size_t kRecent = 8;
    BatchKey recentKey_[kRecent]{};
    std::size_t recentGroup_[kRecent]{};
    std::size_t recentCount_ = 0, recentNext_ = 0;
    std::vector<std::size_t> order_;
    std::uint64_t stamp_ = 0;  // this build's, unique across all draw lists
    std::uint64_t lastStamp_ = 0;  // the one the previous build marked its covered renderers with
    std::uint64_t assumed_ = 0;    // the one buildAsBefore skipped
    std::vector<MeshRenderer*> covered_;
    std::vector<MeshRenderer*> skipped_;  // this build's, as covered
    std::vector<Far> far_;
    std::size_t opaqueCount_ = 0;
};

}  // namespace korva
