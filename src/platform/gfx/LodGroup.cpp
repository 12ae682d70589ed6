#include "LodGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "MeshRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace korva {
namespace {

constexpr float kFlat = 1e-5f;

// A composed proxy and the meshes it was made from: holding them keeps their
// addresses, which the sharing key names, from being reused while it lives.
struct SharedProxy : LodGroup::Proxy {
    std::vector<MeshPtr> sources;
};

// Clones of one plank compose the same picture once.
std::unordered_map<std::string, std::weak_ptr<const LodGroup::Proxy>>& shared() {
    static std::unordered_map<std::string, std::weak_ptr<const LodGroup::Proxy>> map;
    return map;
}

template <class T>
void append(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

std::string keyOf(const std::vector<LodGroup::Part>& parts, int texels, int layer) {
    std::string key;
    key.reserve(parts.size() * 96 + 8);
    append(key, texels);
    append(key, layer);
    for (const LodGroup::Part& p : parts) {
        append(key, p.mesh);
        append(key, p.meshVersion);
        append(key, p.textureId);
        append(key, p.textureVersion);
        append(key, p.color);
        append(key, p.position);
        append(key, p.rotation);
        append(key, p.scale);
        append(key, p.layer);
        append(key, p.queue);
        append(key, p.shading);
        append(key, p.doubleSided);
    }
    return key;
}

// The rectangle a quad mesh covers in its own x-y plane, if it is one: four
// corners in the plane, texture coordinates running with x and y from 0 to
// 1, one colour, and two triangles that tile it.
bool rectangleOf(const Mesh& mesh, glm::vec2& lo, glm::vec2& hi, glm::vec4& color) {
    if (mesh.positions.size() != 4 || mesh.uvs.size() != 4 || mesh.indices.size() != 6) return false;
    lo = glm::vec2(mesh.positions[0]), hi = lo;
    for (const glm::vec3& p : mesh.positions) {
        if (std::abs(p.z) > kFlat) return false;
        lo = glm::min(lo, glm::vec2(p)), hi = glm::max(hi, glm::vec2(p));
    }
    const glm::vec2 size = hi - lo;
    if (size.x <= 0.0f || size.y <= 0.0f) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec2 at = (glm::vec2(mesh.positions[i]) - lo) / size;
        // A corner, and the picture's matching corner.
        if (std::abs(at.x - std::round(at.x)) > 1e-4f || std::abs(at.y - std::round(at.y)) > 1e-4f) return false;
        if (glm::any(glm::greaterThan(glm::abs(mesh.uvs[i] - glm::round(at)), glm::vec2(1e-4f)))) return false;
    }
    float area = 0.0f;
    for (std::size_t t = 0; t < 6; t += 3) {
        std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
        if (a > 3 || b > 3 || c > 3) return false;
        const glm::vec2 u = glm::vec2(mesh.positions[b] - mesh.positions[a]);
        const glm::vec2 v = glm::vec2(mesh.positions[c] - mesh.positions[a]);
        area += std::abs(u.x * v.y - u.y * v.x) * 0.5f;
    }
    if (std::abs(area - size.x * size.y) > 1e-4f * size.x * size.y) return false;
    color = glm::vec4(1.0f);
    if (!mesh.colors.empty()) {
        if (mesh.colors.size() != 4) return false;
        for (const glm::vec4& c : mesh.colors)
            if (c != mesh.colors[0]) return false;
        color = mesh.colors[0];
    }
    return true;
}

// The mean colour of the texture over a rectangle of its coordinates (0 to
// 1 from the bottom left); the renderer draws a missing or empty picture as
// plain white.
glm::vec3 meanOver(const Texture* texture, glm::vec2 from, glm::vec2 to) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return glm::vec3(1.0f);
    const int w = texture->width(), h = texture->height();
    const int x0 = std::clamp(static_cast<int>(std::floor(from.x * static_cast<float>(w))), 0, w - 1);
    const int y0 = std::clamp(static_cast<int>(std::floor(from.y * static_cast<float>(h))), 0, h - 1);
    const int x1 = std::clamp(static_cast<int>(std::ceil(to.x * static_cast<float>(w))), x0 + 1, w);
    const int y1 = std::clamp(static_cast<int>(std::ceil(to.y * static_cast<float>(h))), y0 + 1, h);
    const std::uint8_t* pixels = texture->pixels().data();
    std::uint64_t sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4) sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
    }
    const auto n = static_cast<float>(static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0));
    return glm::vec3(static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2])) / (255.0f * n);
}

struct Piece {
    glm::vec2 lo, hi;  // in the group's space
    glm::vec3 tint;
    const Texture* texture;
};

std::shared_ptr<const LodGroup::Proxy> compose(const std::vector<LodGroup::Part>& parts, int layer, int longSide) {
    if (parts.empty()) return nullptr;
    std::vector<Piece> pieces;
    glm::vec2 lo(INFINITY), hi(-INFINITY);
    for (const LodGroup::Part& p : parts) {
        // Not in the background's queues either: a renderer drawing the
        // background first sends it out before it checks any group.
        if (p.shading != Shading::Unlit || p.queue < Material::kGeometryQueue || p.queue >= Material::kTransparentQueue ||
            !p.doubleSided)
            return nullptr;
        if (p.layer != layer || p.queue != parts[0].queue) return nullptr;
        if (std::abs(std::abs(p.rotation.w) - 1.0f) > 1e-6f || std::abs(p.position.z) > kFlat) return nullptr;
        if (p.scale.x <= 0.0f || p.scale.y <= 0.0f) return nullptr;
        glm::vec2 a, b;
        glm::vec4 meshColor;
        if (!rectangleOf(*p.mesh, a, b, meshColor)) return nullptr;
        Piece piece{glm::vec2(p.position) + a * glm::vec2(p.scale), glm::vec2(p.position) + b * glm::vec2(p.scale),
                    glm::vec3(p.color * meshColor), p.texture};
        lo = glm::min(lo, piece.lo), hi = glm::max(hi, piece.hi);
        pieces.push_back(piece);
    }
    const glm::vec2 extent = hi - lo;
    const int side = std::clamp(longSide, 1, 4096);
    const bool wide = extent.x >= extent.y;
    const float ratio = wide ? extent.y / extent.x : extent.x / extent.y;
    const int shortSide = std::max(1, static_cast<int>(std::lround(static_cast<float>(side) * ratio)));
    const glm::ivec2 texels = wide ? glm::ivec2(side, shortSide) : glm::ivec2(shortSide, side);
    const std::size_t count = static_cast<std::size_t>(texels.x) * static_cast<std::size_t>(texels.y);

    // Each texel takes the mean of what covers it, weighted by how much of
    // it each piece covers; the pieces of a plank do not overlap.
    std::vector<glm::vec3> sum(count, glm::vec3(0.0f));
    std::vector<float> cover(count, 0.0f);
    const glm::vec2 scale = glm::vec2(texels) / extent;
    for (const Piece& piece : pieces) {
        const glm::vec2 a = (piece.lo - lo) * scale, b = (piece.hi - lo) * scale;
        const int x0 = std::max(0, static_cast<int>(std::floor(a.x))), x1 = std::min(texels.x, static_cast<int>(std::ceil(b.x)));
        const int y0 = std::max(0, static_cast<int>(std::floor(a.y))), y1 = std::min(texels.y, static_cast<int>(std::ceil(b.y)));
        for (int y = y0; y < y1; ++y) {
            const float from_y = std::max(static_cast<float>(y), a.y), to_y = std::min(static_cast<float>(y + 1), b.y);
            if (to_y <= from_y) continue;
            for (int x = x0; x < x1; ++x) {
                const float from_x = std::max(static_cast<float>(x), a.x), to_x = std::min(static_cast<float>(x + 1), b.x);
                if (to_x <= from_x) continue;
                const glm::vec2 uvFrom = (glm::vec2(from_x, from_y) - a) / (b - a);
                const glm::vec2 uvTo = (glm::vec2(to_x, to_y) - a) / (b - a);
                const float weight = (to_x - from_x) * (to_y - from_y);
                const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(texels.x) + static_cast<std::size_t>(x);
                sum[i] += meanOver(piece.texture, uvFrom, uvTo) * piece.tint * weight;
                cover[i] += weight;
            }
        }
    }
    // Joints narrower than a texel between the pieces take the colour next
    // to them, as they do on screen once the group is this far; a wider gap
    // would show through, so such a group stays as it is.
    constexpr int kReach = 2;
    std::vector<std::uint8_t> rgba(count * 4, 255);
    for (int y = 0; y < texels.y; ++y)
        for (int x = 0; x < texels.x; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(texels.x) + static_cast<std::size_t>(x);
            glm::vec3 c(0.0f);
            if (cover[i] > 1e-6f) {
                c = sum[i] / cover[i];
            } else {
                float best = INFINITY;
                for (int dy = -kReach; dy <= kReach; ++dy)
                    for (int dx = -kReach; dx <= kReach; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= texels.x || ny >= texels.y) continue;
                        const std::size_t n = static_cast<std::size_t>(ny) * static_cast<std::size_t>(texels.x) + static_cast<std::size_t>(nx);
                        const auto d = static_cast<float>(dx * dx + dy * dy);
                        if (cover[n] > 1e-6f && d < best) best = d, c = sum[n] / cover[n];
                    }
                if (best == INFINITY) return nullptr;
            }
            for (int k = 0; k < 3; ++k)
                rgba[i * 4 + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
        }

    auto proxy = std::make_shared<SharedProxy>();
    // The parts were gathered this frame: their renderers are alive.
    for (const LodGroup::Part& p : parts) proxy->sources.push_back(p.renderer->mesh);
    // Plain colours need no picture: the rasteriser then samples nothing.
    bool plain = true;
    for (std::size_t i = 4; plain && i < rgba.size(); i += 4) plain = std::memcmp(&rgba[i], rgba.data(), 4) == 0;
    if (plain) {
        proxy->color = glm::vec4(rgba[0], rgba[1], rgba[2], 255.0f) / 255.0f;
    } else {
        proxy->texture = std::make_shared<Texture>();
        proxy->texture->setPixels(texels.x, texels.y, std::move(rgba));
        // Far floors are seen at a low angle: filtered only as a square, the
        // picture would blur across the view, and the joints between the
        // pieces with it.
        proxy->texture->anisotropic = true;
    }
    proxy->texels = texels;
    proxy->min = lo, proxy->max = hi;
    proxy->queue = parts[0].queue;
    proxy->doubleSided = true;
    proxy->mesh = Mesh::quad(extent, -lo / extent);
    return proxy;
}

}  // namespace

void LodGroup::gather(std::vector<Part>& parts) const {
    parts.clear();
    for (SceneObject* child : object().children()) {
        if (!child->activeInHierarchy()) continue;
        auto* r = child->getComponent<MeshRenderer>();
        if (!r || !r->enabled() || !r->mesh || !r->material || r->mesh->indices.empty() || r->mesh->positions.empty())
            continue;
        const Material& m = *r->material;
        const Texture* t = m.mainTexture.get();
        const Transform& tf = child->transform();
        parts.push_back({r, r->mesh.get(), r->mesh->version, t ? t->id() : 0, t, t ? t->version() : 0, m.color,
                         tf.localPosition(), tf.localRotation(), tf.localScale(), child->layer(), m.renderQueue,
                         m.shading, m.doubleSided});
    }
}

const LodGroup::Proxy* LodGroup::proxy(std::vector<MeshRenderer*>& covered) {
    thread_local std::vector<Part> now;
    gather(now);
    const int layer = object().layer();
    if (!gathered_ || now != parts_ || layer != layer_ || longSideTexels != texels_) {
        parts_.swap(now);
        gathered_ = true;
        layer_ = layer;
        texels_ = longSideTexels;
        proxy_.reset();
        if (!parts_.empty()) {
            std::string key = keyOf(parts_, texels_, layer_);
            auto& map = shared();
            auto found = map.find(key);
            if (found != map.end()) proxy_ = found->second.lock();
            if (!proxy_) {
                proxy_ = compose(parts_, layer_, texels_);
                if (map.size() > 64)
                    std::erase_if(map, [](const auto& entry) { return entry.second.expired(); });
                map[std::move(key)] = proxy_;
            }
        }
    }
    if (!proxy_) return nullptr;
    for (const Part& p : parts_) covered.push_back(const_cast<MeshRenderer*>(p.renderer));
    return proxy_.get();
}

bool LodGroup::far(const Proxy& proxy, const glm::mat4& model, const glm::mat4& viewProjection, glm::ivec2 screen) {
    const glm::mat4 toClip = viewProjection * model;
    const glm::vec2 corners[4] = {proxy.min, {proxy.max.x, proxy.min.y}, {proxy.min.x, proxy.max.y}, proxy.max};
    glm::vec2 at[4];
    for (int i = 0; i < 4; ++i) {
        const glm::vec4 clip = toClip * glm::vec4(corners[i], 0.0f, 1.0f);
        // Behind or beside the eye it is near by any measure.
        if (clip.w <= 1e-4f) return false;
        at[i] = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(screen);
    }
    const float across = std::max(glm::length(at[1] - at[0]), glm::length(at[3] - at[2]));
    const float along = std::max(glm::length(at[2] - at[0]), glm::length(at[3] - at[1]));
    return across <= static_cast<float>(proxy.texels.x) && along <= static_cast<float>(proxy.texels.y);
}

}  // namespace korva
