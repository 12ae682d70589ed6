/*
 * Assembles one floor cell from scene objects: textured quads, a translucent backdrop, two marker
 * sprites and a frame that takes taps. createTemplate hangs the cell under the plane from
 * createPlane, passes on the materials from createMaterials and runs the build helpers in a fixed
 * order, which gives the children the indices listed in the header. The helpers keep no state
 * between calls. Backdrop, markers and frame share the rotation kFlat and the cell's middle, and
 * start hidden or switched off until other code enables them.
 */
#include "PlankTemplate.h"

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "editor/DielenCollider.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/LodGroup.h"
#include "platform/gfx/Mesh.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/SpriteRenderer.h"
#include "platform/physics/QuadCollider.h"

namespace korva {
namespace {

// Turns an object's x-y plane onto the floor: local y runs along +z (rows).
const glm::quat kFlat = glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f));

constexpr float kCellWidth = 0.386f;
constexpr float kCellLength = 2.7608f;
// Pulls quad 1 back by about 1 mm in x and 6.9 mm in y. It then ends at y 1.37169 while quad 2
// starts at 1.37859, which leaves a narrow joint between them.
constexpr glm::vec3 kQuad1Seam{-0.0009650346f, -0.006899934f, 0.0f};

SceneObject* addQuad(Scene& scene, SceneObject& body, const std::string& element, const MeshPtr& mesh,
                     const MaterialPtr& material, glm::vec3 position) {
    SceneObject* quad = scene.create("Textur" + element, &body);
    quad->setTag("Textur" + element);
    quad->transform().setLocalPosition(position);
    auto* r = quad->addComponent<MeshRenderer>();
    r->mesh = mesh;
    r->material = material;
    return quad;
}

// A round marker with a white bar, and a cross bar for the plus.
SpritePtr markerSprite(glm::u8vec4 disc, bool plus, const std::string& name) {
    constexpr int kSide = 64;
    std::vector<std::uint8_t> rgba(kSide * kSide * 4, 0);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            float dx = x + 0.5f - kSide / 2.0f, dy = y + 0.5f - kSide / 2.0f;
            // Distances run from pixel centres to the middle of the image. The disc's radius is
            // 31, so a pixel at dx 31.5 is skipped and keeps the zero alpha of the fresh buffer.
            if (std::sqrt(dx * dx + dy * dy) > kSide / 2.0f - 1) continue;
            // With the half-pixel offsets these limits give a bar 40 pixels long and 8 thick,
            // centred on the disc.
            bool bar = std::abs(dy) < 4 && std::abs(dx) < 20;
            bool cross = plus && std::abs(dx) < 4 && std::abs(dy) < 20;
            glm::u8vec4 c = (bar || cross) ? glm::u8vec4(255) : disc;
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * kSide + x) * 4)];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    auto texture = std::make_shared<Texture>();
    texture->setPixels(kSide, kSide, std::move(rgba));
    // 24 cm across: about 200 px on a phone held 1.4 m above the floor, and
    // still inside a laminate plank's 38.6 cm width.
    return Sprite::create(texture, {0, 0, kSide, kSide}, {0.5f, 0.5f}, kSide / PlankTemplate::kMarkerSize, name);
}

SceneObject* addMarker(Scene& scene, SceneObject& cell, const std::string& name, SpritePtr sprite) {
    SceneObject* marker = scene.create(name, &cell);
    marker->transform().setLocal(PlankTemplate::kMarker, kFlat, glm::vec3(1.0f));
    marker->addComponent<SpriteRenderer>()->sprite = std::move(sprite);
    marker->setActive(false);
    return marker;
}

// Column B starts with a half quad, so its joints are staggered against column A: 4u covers y 0 to
// 0.689, 3 runs on to 2.068 and 4o to 2.757. kLaminateBody sets the corner back by half a cell,
// which brings the middle of the quads to the cell's origin.
void buildBody(Scene& scene, SceneObject& cell, const std::array<MaterialPtr, 5>& m) {
    SceneObject* body = scene.create("Diele", &cell);
    body->transform().setLocal(PlankTemplate::kLaminateBody, kFlat, glm::vec3(1.0f));
    MeshPtr full = Mesh::quad({PlankTemplate::kQuadWidth, PlankTemplate::kQuadLength}, {0.0f, 0.0f});
    MeshPtr half = Mesh::quad({PlankTemplate::kQuadWidth, PlankTemplate::kQuadLength / 2}, {0.0f, 0.0f});
    const float w = PlankTemplate::kQuadWidth, l = PlankTemplate::kQuadLength;
    addQuad(scene, *body, "1", full, m[0], kQuad1Seam);
    addQuad(scene, *body, "2", full, m[1], {0.0f, l, 0.0f});
    // The material index follows createMaterials, where 4o comes before 4u, and not the order in
    // which the quads are laid.
    addQuad(scene, *body, "4u", half, m[4], {w, 0.0f, 0.0f});
    addQuad(scene, *body, "3", full, m[2], {w, l / 2, 0.0f});
    addQuad(scene, *body, "4o", half, m[3], {w, l * 1.5f, 0.0f});
    // Far planks draw as one quad: a patch of thousands stays cheap to draw.
    body->addComponent<LodGroup>();
}

void buildBackdrop(Scene& scene, SceneObject& cell) {
    SceneObject* backdrop = scene.create("Bearbeitung", &cell);
    // At 2 mm the backdrop lies between the frame at 1 mm and the markers at 3 mm; at equal
    // heights they would flicker against each other.
    backdrop->transform().setLocal({0.0f, 0.002f, 0.0f}, kFlat, glm::vec3(1.0f));
    auto* r = backdrop->addComponent<MeshRenderer>();
    r->mesh = Mesh::quad({kCellWidth, kCellLength}, {0.5f, 0.5f});
    r->material = Material::create("Dielen_Bearbeitung", {1.0f, 1.0f, 1.0f, 0.25f}, Shading::UnlitTransparent);
    backdrop->setActive(false);
}

void buildFrame(Scene& scene, SceneObject& cell) {
    SceneObject* frame = scene.create("boundryBox", &cell);
    frame->setTag("boundryBox");
    frame->transform().setLocal({0.0f, 0.001f, 0.0f}, kFlat, glm::vec3(100.0f));
    // The frame mesh only outlines the tap area; drawing it in every mode
    // would outline the empty slots around a finished floor.
    auto* r = frame->addComponent<MeshRenderer>();
    r->mesh = Mesh::frame({PlankTemplate::kFrameWidth, PlankTemplate::kFrameLength}, 0.0001f, {0.5f, 0.5f});
    r->material = Material::create("Dielen_Rahmen", {1.0f, 1.0f, 1.0f, 1.0f});
    r->setEnabled(false);
    auto* collider = frame->addComponent<QuadCollider>();
    collider->center = {0.0f, 0.0f};
    // Local units, like the mesh: the object's scale of 100 turns them into metres. Metres entered
    // here would make the tap area 100 times too large.
    collider->size = {PlankTemplate::kFrameWidth, PlankTemplate::kFrameLength};
    // Taps edit in EDIT only; the floor layer driver switches it on there.
    collider->setEnabled(false);
    frame->addComponent<DielenCollider>();
}

}  // namespace

std::array<MaterialPtr, 5> PlankTemplate::createMaterials() {
    return {Material::create("_1"), Material::create("_2"), Material::create("_3"), Material::create("_4o"),
            Material::create("_4u")};
}

SceneObject* PlankTemplate::createPlane(Scene& scene, SceneObject* parent) {
    SceneObject* plane = scene.create("DefaultPlane", parent);
    plane->setTag("DefaultPlane");
    return plane;
}

SceneObject* PlankTemplate::createTemplate(Scene& scene, SceneObject& plane, const std::array<MaterialPtr, 5>& materials) {
    SceneObject* cell = scene.create("x_x", &plane);
    cell->setTag("DefaultDiele");
    buildBody(scene, *cell, materials);
    buildBackdrop(scene, *cell);
    addMarker(scene, *cell, "Plus", plusSprite());
    addMarker(scene, *cell, "Minus", minusSprite());
    buildFrame(scene, *cell);
    return cell;
}

// Each call paints a new texture, so keep the returned sprite instead of asking for it every
// frame.
SpritePtr PlankTemplate::plusSprite() { return markerSprite({40, 160, 60, 230}, true, "Dielen_Plus"); }
SpritePtr PlankTemplate::minusSprite() { return markerSprite({200, 50, 40, 230}, false, "Dielen_Minus"); }

}  // namespace korva
