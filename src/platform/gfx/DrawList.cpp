#include "DrawList.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>

#include "MeshRenderer.h"
#include "SpriteRenderer.h"
#include "platform/engine/Scene.h"

namespace korva {
namespace {

bool sameBatch(const DrawItem& a, const DrawItem& b) {
    return a.mesh == b.mesh && a.texture == b.texture && a.lit == b.lit && a.doubleSided == b.doubleSided &&
           a.transparent == b.transparent;
}

bool seenBy(const SceneObject& object, std::uint32_t mask) {
    int layer = object.layer();
    if (layer < 0 || layer > 31) return false;
    return (mask & (1u << layer)) != 0;
}

}  // namespace

std::size_t DrawList::BatchKeyHash::operator()(const BatchKey& k) const {
    std::size_t h = std::hash<const void*>{}(k.mesh);
    h ^= std::hash<const void*>{}(k.texture) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= std::hash<int>{}(k.queue) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (static_cast<std::size_t>(k.lit) << 1) ^ static_cast<std::size_t>(k.doubleSided);
}

DrawList::DrawList() : spriteQuad_(Mesh::quad({1, 1}, {0, 0})) {}

void DrawList::build(Scene& scene, const Camera& camera) {
    transparent_.clear();
    items_.clear();
    drawOrder_.clear();
    batches_.clear();
    glm::vec3 eye = camera.transform().position();
    addMeshes(scene, camera.cullingMask, eye);
    addSprites(scene, camera.cullingMask, eye);
    groupOpaque();
    sortTransparent();
}

namespace {

// A frame reads a few cache lines of every renderer, its object and its
// transform, scattered over the heap; past a few thousand objects they no
// longer stay in cache from one frame to the next, and waiting for each in
// turn would make the frame cost grow faster than the scene. Asking for them
// some renderers ahead keeps several loads in flight.
void prefetchRenderer(const Component* c) {
    const SceneObject& o = c->object();
    const char* t = reinterpret_cast<const char*>(&o.transform());
    __builtin_prefetch(&o);
    __builtin_prefetch(t);
    __builtin_prefetch(t + 64);
    __builtin_prefetch(t + 128);
}

}  // namespace

void DrawList::addMeshes(Scene& scene, std::uint32_t mask, const glm::vec3& eye) {
    const std::vector<Component*>& renderers = scene.componentsOfType<MeshRenderer>();
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < renderers.size(); ++i) {
        if (i + 2 * kAhead < renderers.size()) __builtin_prefetch(renderers[i + 2 * kAhead]);
        if (i + kAhead < renderers.size()) prefetchRenderer(renderers[i + kAhead]);
        Component* c = renderers[i];
        if (!c->isActiveAndEnabled()) continue;
        auto* r = static_cast<MeshRenderer*>(c);
        if (!r->mesh || !r->material || r->mesh->indices.empty() || r->mesh->positions.empty()) continue;
        if (!seenBy(r->object(), mask)) continue;
        const Material& m = *r->material;
        const bool transparent = m.renderQueue >= Material::kTransparentQueue || m.shading == Shading::UnlitTransparent;
        // Filled in place: thousands of planks a frame, 128 bytes each.
        DrawItem& item = (transparent ? transparent_ : items_).emplace_back();
        item.mesh = r->mesh.get();
        item.texture = m.mainTexture.get();
        item.lit = m.shading == Shading::Lit;
        item.doubleSided = m.doubleSided;
        item.transparent = transparent;
        item.model = r->transform().localToWorld();
        item.color = m.color;
        item.queue = m.renderQueue;
        // Only the transparent pass sorts by distance.
        if (transparent) item.distance = glm::length(glm::vec3(item.model[3]) - eye);
    }
}

// Sprites carry pictures with soft edges and transparent parts, so they are
// always blended, in the transparent pass.
void DrawList::addSprites(Scene& scene, std::uint32_t mask, const glm::vec3& eye) {
    for (Component* c : scene.componentsOfType<SpriteRenderer>()) {
        if (!c->isActiveAndEnabled()) continue;
        auto* r = static_cast<SpriteRenderer*>(c);
        const Sprite* s = r->sprite.get();
        if (!s || !s->texture || s->texture->width() <= 0 || s->texture->height() <= 0) continue;
        if (s->rect.z <= 0.0f || s->rect.w <= 0.0f || !seenBy(r->object(), mask)) continue;
        float ppu = s->pixelsPerUnit > 0.0f ? s->pixelsPerUnit : 100.0f;
        glm::vec2 size = glm::vec2(s->rect.z, s->rect.w) / ppu;
        glm::mat4 local = glm::translate(glm::mat4(1.0f), glm::vec3(-s->pivot * size, 0.0f));
        local = glm::scale(local, glm::vec3(size, 1.0f));
        auto tw = static_cast<float>(s->texture->width()), th = static_cast<float>(s->texture->height());
        DrawItem item;
        item.mesh = spriteQuad_.get();
        item.texture = s->texture.get();
        item.transparent = true;
        item.model = r->transform().localToWorld() * local;
        item.color = r->color;
        item.uvRect = {s->rect.x / tw, s->rect.y / th, s->rect.z / tw, s->rect.w / th};
        item.queue = Material::kTransparentQueue;
        item.order = r->sortingOrder;
        item.distance = glm::length(glm::vec3(r->transform().localToWorld()[3]) - eye);
        transparent_.push_back(item);
    }
}

// Grouping by hash keeps this linear in the number of objects; groups draw
// by render queue, then in the order their first member appeared.
void DrawList::groupOpaque() {
    // The map, the group heads and the member lists live across frames, so a
    // steady scene groups its items without allocating.
    groupOf_.clear();
    groupCount_ = 0;
    // The items of one plank or piece of furniture take turns among a few
    // groups; the last few keys answer most items without hashing.
    constexpr std::size_t kRecent = 8;
    BatchKey recentKey[kRecent];
    std::size_t recentGroup[kRecent];
    std::size_t recentCount = 0, recentNext = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const DrawItem& it = items_[i];
        const BatchKey key{it.mesh, it.texture, it.lit, it.doubleSided, it.queue};
        std::size_t group = groupCount_;
        for (std::size_t k = 0; k < recentCount; ++k)
            if (recentKey[k] == key) {
                group = recentGroup[k];
                break;
            }
        if (group == groupCount_) {
            auto [pos, fresh] = groupOf_.try_emplace(key, groupCount_);
            if (fresh) {
                if (groups_.size() <= groupCount_) groups_.emplace_back();
                groups_[groupCount_].clear();
                ++groupCount_;
            }
            group = pos->second;
            recentKey[recentNext] = key;
            recentGroup[recentNext] = group;
            recentNext = (recentNext + 1) % kRecent;
            recentCount = std::min(recentCount + 1, kRecent);
        }
        groups_[group].push_back(i);
    }
    order_.resize(groupCount_);
    for (std::size_t g = 0; g < groupCount_; ++g) order_[g] = g;
    std::stable_sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
        return items_[groups_[a].front()].queue < items_[groups_[b].front()].queue;
    });
    drawOrder_.reserve(items_.size() + transparent_.size());
    for (std::size_t g : order_) {
        const auto& group = groups_[g];
        batches_.push_back({drawOrder_.size(), group.size()});
        for (std::size_t i : group) drawOrder_.push_back(static_cast<std::uint32_t>(i));
    }
}

void DrawList::sortTransparent() {
    std::stable_sort(transparent_.begin(), transparent_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.order != b.order) return a.order < b.order;
        return a.distance > b.distance;
    });
    for (const DrawItem& it : transparent_) {
        if (batches_.empty() || !items_[drawOrder_.back()].transparent || !sameBatch(items_[drawOrder_.back()], it)) {
            batches_.push_back({drawOrder_.size(), 0});
        }
        drawOrder_.push_back(static_cast<std::uint32_t>(items_.size()));
        items_.push_back(it);
        ++batches_.back().count;
    }
}

}  // namespace korva
