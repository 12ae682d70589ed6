#include "DrawList.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>

#include "LodGroup.h"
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

void DrawList::reset() {
    transparent_.clear();
    spriteModels_.clear();
    items_.clear();
    drawOrder_.clear();
    batches_.clear();
    skipped_.clear();
    // The map, the group heads and the member lists live across frames, so a
    // steady scene groups its items without allocating.
    groupOf_.clear();
    groupCount_ = 0;
    recentCount_ = recentNext_ = 0;
}

namespace {

std::uint64_t newStamp() {
    static std::atomic<std::uint64_t> builds{0};
    return ++builds;
}

}  // namespace

// The list with the far groups found so far: their proxies in place of the
// renderers marked `covered`.
void DrawList::addRest(Scene& scene, const Camera& camera, std::uint64_t covered) {
    const glm::vec3 eye = camera.transform().position();
    addMeshes(scene, camera.cullingMask, eye, covered);
    addFarGroups();
    addSprites(scene, camera.cullingMask, eye);
    orderGroups();
    sortTransparent();
    appendTransparent();
}

void DrawList::build(Scene& scene, const Camera& camera, glm::ivec2 screen) {
    stamp_ = newStamp();
    reset();
    findFarGroups(scene, camera, screen, stamp_);
    addRest(scene, camera, stamp_);
    lastStamp_ = stamp_;
}

void DrawList::buildAsBefore(Scene& scene, const Camera& camera) {
    stamp_ = newStamp();
    reset();
    far_.clear();
    // Before any build no renderer carries this build's mark: none is skipped.
    assumed_ = lastStamp_ ? lastStamp_ : stamp_;
    addRest(scene, camera, assumed_);
}

void DrawList::settleFarGroups(Scene& scene, const Camera& camera, glm::ivec2 screen) {
    bool changed = findFarGroups(scene, camera, screen, assumed_);
    // Skipped but no longer covered: near now, switched off, or no longer composable.
    for (const MeshRenderer* r : skipped_) changed = changed || r->coveredInBuild != stamp_;
    lastStamp_ = stamp_;
    if (changed) {
        // Rare (a group crossed the distance at which it turns into its
        // proxy): the list is made again with the groups as they are.
        reset();
        addRest(scene, camera, stamp_);
        return;
    }
    // As assumed: only the proxies are missing. They join the opaque groups;
    // the transparent items, already sorted, follow again.
    items_.resize(opaqueCount_);
    drawOrder_.clear();
    batches_.clear();
    addFarGroups();
    orderGroups();
    appendTransparent();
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

bool DrawList::findFarGroups(Scene& scene, const Camera& camera, glm::ivec2 screen, std::uint64_t before) {
    far_.clear();
    bool changed = false;
    const std::vector<Component*>& groups = scene.componentsOfType<LodGroup>();
    if (groups.empty() || screen.x <= 0 || screen.y <= 0) return false;
    const float aspect = static_cast<float>(screen.x) / static_cast<float>(screen.y);
    const glm::mat4 viewProjection = camera.projection(aspect) * camera.view();
    for (Component* c : groups) {
        if (!c->isActiveAndEnabled() || !seenBy(c->object(), camera.cullingMask)) continue;
        auto* group = static_cast<LodGroup*>(c);
        covered_.clear();
        const LodGroup::Proxy* proxy = group->proxy(covered_);
        if (!proxy) continue;
        const glm::mat4& model = group->transform().localToWorld();
        if (!LodGroup::far(*proxy, model, viewProjection, screen)) continue;
        for (MeshRenderer* r : covered_) {
            // Not skipped as covered (a renderer two groups cover counts as
            // not skipped the second time): the list as before draws it.
            changed = changed || r->coveredInBuild != before;
            r->coveredInBuild = stamp_;
        }
        far_.push_back({proxy, &model});
    }
    return changed;
}

void DrawList::addFarGroups() {
    for (const Far& f : far_) {
        const LodGroup::Proxy& proxy = *f.proxy;
        const BatchKey key{proxy.mesh.get(), proxy.texture.get(), false, proxy.doubleSided, proxy.queue};
        DrawItem& item = items_.emplace_back();
        item.mesh = key.mesh;
        item.texture = key.texture;
        item.lit = false;
        item.doubleSided = key.doubleSided;
        item.transparent = false;
        item.model = f.model;
        item.color = proxy.color;
        item.queue = key.queue;
        groups_[groupFor(key)].push_back(static_cast<std::uint32_t>(items_.size() - 1));
    }
}

// Grouping by hash keeps this linear in the number of objects. Each opaque
// item joins its group as it is written, while it is still in cache: a
// second pass over thousands of items would read them all back from memory.
inline std::size_t DrawList::groupFor(const BatchKey& key) {
    for (std::size_t k = 0; k < recentCount_; ++k)
        if (recentKey_[k] == key) return recentGroup_[k];
    return newRecentGroup(key);
}

std::size_t DrawList::newRecentGroup(const BatchKey& key) {
    auto [pos, fresh] = groupOf_.try_emplace(key, groupCount_);
    if (fresh) {
        if (groups_.size() <= groupCount_) groups_.emplace_back();
        groups_[groupCount_].clear();
        ++groupCount_;
    }
    recentKey_[recentNext_] = key;
    recentGroup_[recentNext_] = pos->second;
    recentNext_ = (recentNext_ + 1) % kRecent;
    recentCount_ = std::min(recentCount_ + 1, kRecent);
    return pos->second;
}

void DrawList::addMeshes(Scene& scene, std::uint32_t mask, const glm::vec3& eye, std::uint64_t covered) {
    const std::vector<Component*>& renderers = scene.componentsOfType<MeshRenderer>();
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < renderers.size(); ++i) {
        if (i + 2 * kAhead < renderers.size()) {
            // The renderer's mesh and material sit on its second line.
            const char* ahead = reinterpret_cast<const char*>(renderers[i + 2 * kAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        if (i + kAhead < renderers.size()) prefetchRenderer(renderers[i + kAhead]);
        auto* r = static_cast<MeshRenderer*>(renderers[i]);
        if (r->coveredInBuild == covered) {
            skipped_.push_back(r);
            continue;
        }
        if (!r->isActiveAndEnabled()) continue;
        if (!r->mesh || !r->material || r->mesh->indices.empty() || r->mesh->positions.empty()) continue;
        if (!seenBy(r->object(), mask)) continue;
        const Material& m = *r->material;
        const bool transparent = m.renderQueue >= Material::kTransparentQueue || m.shading == Shading::UnlitTransparent;
        // The batch key comes from these values, not read back from the item
        // just written: that read would wait for the stores to land.
        const BatchKey key{r->mesh.get(), m.mainTexture.get(), m.shading == Shading::Lit, m.doubleSided, m.renderQueue};
        // Filled in place: thousands of planks a frame.
        DrawItem& item = (transparent ? transparent_ : items_).emplace_back();
        item.mesh = key.mesh;
        item.texture = key.texture;
        item.lit = key.lit;
        item.doubleSided = key.doubleSided;
        item.transparent = transparent;
        item.model = &r->transform().localToWorld();
        item.color = m.color;
        item.queue = key.queue;
        // Only the transparent pass sorts by distance.
        if (transparent) {
            item.distance = glm::length(glm::vec3((*item.model)[3]) - eye);
        } else {
            groups_[groupFor(key)].push_back(static_cast<std::uint32_t>(items_.size() - 1));
        }
    }
}

// Sprites carry pictures with soft edges and transparent parts, so they are
// always blended, in the transparent pass.
void DrawList::addSprites(Scene& scene, std::uint32_t mask, const glm::vec3& eye) {
    const std::vector<Component*>& renderers = scene.componentsOfType<SpriteRenderer>();
    // Items point into this list: it must not move while it fills.
    spriteModels_.reserve(renderers.size());
    for (Component* c : renderers) {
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
        item.model = &spriteModels_.emplace_back(r->transform().localToWorld() * local);
        item.color = r->color;
        item.uvRect = {s->rect.x / tw, s->rect.y / th, s->rect.z / tw, s->rect.w / th};
        item.queue = Material::kTransparentQueue;
        item.order = r->sortingOrder;
        item.distance = glm::length(glm::vec3(r->transform().localToWorld()[3]) - eye);
        transparent_.push_back(item);
    }
}

// Groups draw by render queue, then in the order their first member appeared.
void DrawList::orderGroups() {
    order_.resize(groupCount_);
    for (std::size_t g = 0; g < groupCount_; ++g) order_[g] = g;
    std::stable_sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
        return items_[groups_[a].front()].queue < items_[groups_[b].front()].queue;
    });
    drawOrder_.reserve(items_.size() + transparent_.size());
    for (std::size_t g : order_) {
        const auto& group = groups_[g];
        batches_.push_back({drawOrder_.size(), group.size()});
        drawOrder_.insert(drawOrder_.end(), group.begin(), group.end());
    }
}

void DrawList::sortTransparent() {
    std::stable_sort(transparent_.begin(), transparent_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.order != b.order) return a.order < b.order;
        return a.distance > b.distance;
    });
}

void DrawList::appendTransparent() {
    opaqueCount_ = items_.size();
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
