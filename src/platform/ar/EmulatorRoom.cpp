/*
 * Builds the virtual room under one root object, with the floor's surface at y = 0. build calls
 * one helper for each part; everything but the floor is put together from boxes, and the materials
 * all come from roomMaterial, so the whole room draws in one queue. Only the ground gets a
 * collider: walls and furniture are just drawn, and the emulator's floor hits pass through them.
 * Floor textures are computed from a seeded hash, so the same seed and size give the same picture.
 */
#include "EmulatorRoom.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Scene.h"
#include "platform/gfx/Material.h"
#include "platform/gfx/Mesh.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/physics/BoxCollider.h"

namespace korva::ar {
namespace {

constexpr float kFloorPatch = 1.0f;  // metres a floor texture covers
// The drawn tiles lie a little below the floor the collider and the hit
// tests use, so content laid at y = 0 never fights with them for depth.
constexpr float kTileDrop = 0.003f;
// The room stands in for the camera picture behind the content. Its fill is
// most of a frame's pixel work: a software rasteriser with many threads
// fills it while the content is set up, any other renderer draws it after
// the content, which then hides the floor it covers from shading.
constexpr int kRoomQueue = Material::kBackgroundQueue;

MaterialPtr roomMaterial(const std::string& name, glm::vec4 colour) {
    MaterialPtr m = Material::create(name, colour, Shading::Lit);
    m->renderQueue = kRoomQueue;
    return m;
}

// Gives a repeatable value from 0 to 1 for a grid point. The arithmetic is unsigned because it is
// meant to wrap, which signed integers must not; the low 16 bits divided by 65535 make the result.
float hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// Smooth value noise for the worn, cloudy look of old tiles.
float noise(float x, float y, int seed) {
    // floor puts -0.5 in cell -1; a plain cast would give cell 0 and a negative fraction.
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    // Eases the fraction so the slope is 0 at cell borders and no grid shows: 0.25 becomes 0.156,
    // 0.5 stays 0.5.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed), c = hash(ix, iy + 1, seed), d = hash(ix + 1, iy + 1, seed);
    return glm::mix(glm::mix(a, b, fx), glm::mix(c, d, fx), fy);
}

MaterialPtr lit(const std::string& name, glm::vec3 rgb) { return roomMaterial(name, glm::vec4(rgb, 1.0f)); }

// The centre is relative to the parent, so a part moves with its piece of furniture. The material
// is shared, the mesh made for each box.
SceneObject* box(Scene& scene, SceneObject* parent, const std::string& name, glm::vec3 centre, glm::vec3 size,
                 const MaterialPtr& material) {
    SceneObject* o = scene.create(name, parent);
    o->transform().setLocalPosition(centre);
    auto* r = o->addComponent<MeshRenderer>();
    r->mesh = Mesh::box(size);
    r->material = material;
    return o;
}

void buildFloor(Scene& scene, SceneObject* root) {
    glm::vec2 min = EmulatorRoom::kFloorMin, max = EmulatorRoom::kFloorMax;
    SceneObject* ground = scene.create(EmulatorRoom::kGroundName, root);
    auto* collider = ground->addComponent<BoxCollider>();
    collider->center = {(min.x + max.x) / 2, 0.0f, (min.y + max.y) / 2};
    // No thickness, so the surface lies exactly at y = 0; any height would raise its top above the
    // plane the hit tests use.
    collider->size = {max.x - min.x, 0.0f, max.y - min.y};

    std::array<MaterialPtr, 3> variants;
    for (int i = 0; i < 3; ++i) {
        variants[static_cast<std::size_t>(i)] = roomMaterial("Emulator Boden " + std::to_string(i), glm::vec4(1.0f));
        variants[static_cast<std::size_t>(i)]->mainTexture = EmulatorRoom::floorTexture(i + 1);
    }
    MeshPtr quad = Mesh::quad({kFloorPatch, kFloorPatch}, {0.0f, 0.0f});
    // The quad lies in x-y; turned about x it lies on the floor facing up.
    glm::quat flat = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
    // Rounding keeps 5.9999 from losing a column. The floor's sides need to be whole metres: 6.4 m
    // would get 6 columns and leave 0.4 m bare.
    int cols = static_cast<int>(std::round((max.x - min.x) / kFloorPatch));
    int rows = static_cast<int>(std::round((max.y - min.y) / kFloorPatch));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            SceneObject* patch = scene.create("Fliesen", ground);
            // Each patch is placed by its corner: the turn sends the quad's +y to +z, so it
            // spreads from here towards +x and +z.
            patch->transform().setLocalPosition({min.x + static_cast<float>(c) * kFloorPatch, -kTileDrop,
                                                 min.y + static_cast<float>(r) * kFloorPatch});
            patch->transform().setLocalRotation(flat);
            auto* renderer = patch->addComponent<MeshRenderer>();
            renderer->mesh = quad;
            renderer->material = variants[static_cast<std::size_t>((r * 7 + c * 3) % 3)];
        }
    }
}

void buildWalls(Scene& scene, SceneObject* root) {
    glm::vec2 min = EmulatorRoom::kFloorMin, max = EmulatorRoom::kFloorMax;
    float h = EmulatorRoom::kWallHeight, t = 0.1f;
    float w = max.x - min.x, d = max.y - min.y;
    float cx = (min.x + max.x) / 2, cz = (min.y + max.y) / 2;
    MaterialPtr wall = lit("Emulator Wand", {0.9f, 0.88f, 0.84f});
    MaterialPtr side = lit("Emulator Wand Seite", {0.86f, 0.85f, 0.82f});
    MaterialPtr skirting = lit("Emulator Sockelleiste", {0.95f, 0.95f, 0.93f});
    // The walls stand outside the floor rectangle: a centre t / 2 beyond the edge puts the inner
    // face right on it. Front and back are 2 * t longer to close the corners.
    box(scene, root, "Wand hinten", {cx, h / 2, max.y + t / 2}, {w + 2 * t, h, t}, wall);
    box(scene, root, "Wand vorne", {cx, h / 2, min.y - t / 2}, {w + 2 * t, h, t}, wall);
    box(scene, root, "Wand links", {min.x - t / 2, h / 2, cz}, {t, h, d}, side);
    box(scene, root, "Wand rechts", {max.x + t / 2, h / 2, cz}, {t, h, d}, side);
    box(scene, root, "Decke", {cx, h + t / 2, cz}, {w, t, d}, lit("Emulator Decke", {0.97f, 0.97f, 0.96f}));
    float s = 0.06f, sd = 0.015f;
    box(scene, root, "Sockel hinten", {cx, s / 2, max.y - sd / 2}, {w, s, sd}, skirting);
    box(scene, root, "Sockel links", {min.x + sd / 2, s / 2, cz}, {sd, s, d}, skirting);
    box(scene, root, "Sockel rechts", {max.x - sd / 2, s / 2, cz}, {sd, s, d}, skirting);
}

void buildDoor(Scene& scene, SceneObject* root) {
    float z = EmulatorRoom::kFloorMax.y;
    SceneObject* door = scene.create("Tür", root);
    // The origin is on the back wall's inner face, so negative z comes into the room: the leaf
    // fills 0 to -0.04 and the frame 0 to -0.06, standing out 2 cm further.
    door->transform().setLocalPosition({1.7f, 0.0f, z});
    MaterialPtr frame = lit("Emulator Türzarge", {0.93f, 0.93f, 0.9f});
    box(scene, door, "Türblatt", {0.0f, 1.0f, -0.02f}, {0.86f, 2.0f, 0.04f}, lit("Emulator Türblatt", {0.62f, 0.45f, 0.3f}));
    box(scene, door, "Zarge links", {-0.47f, 1.03f, -0.03f}, {0.08f, 2.06f, 0.06f}, frame);
    box(scene, door, "Zarge rechts", {0.47f, 1.03f, -0.03f}, {0.08f, 2.06f, 0.06f}, frame);
    box(scene, door, "Zarge oben", {0.0f, 2.06f, -0.03f}, {1.02f, 0.08f, 0.06f}, frame);
    box(scene, door, "Klinke", {-0.33f, 1.02f, -0.07f}, {0.14f, 0.025f, 0.04f}, lit("Emulator Klinke", {0.75f, 0.75f, 0.78f}));
}

void buildSofa(Scene& scene, SceneObject* root) {
    SceneObject* sofa = scene.create("Sofa", root);
    // The backrest reaches back to x = -0.46, so 0.48 leaves 2 cm to the wall and clears the 1.5
    // cm skirting.
    sofa->transform().setLocalPosition({EmulatorRoom::kFloorMin.x + 0.48f, 0.0f, 3.4f});
    MaterialPtr fabric = lit("Emulator Sofa", {0.33f, 0.4f, 0.48f});
    MaterialPtr cushion = lit("Emulator Kissen", {0.4f, 0.47f, 0.55f});
    box(scene, sofa, "Sockel", {0.0f, 0.22f, 0.0f}, {0.9f, 0.3f, 2.1f}, fabric);
    box(scene, sofa, "Sitz", {0.05f, 0.43f, 0.0f}, {0.8f, 0.12f, 1.8f}, cushion);
    box(scene, sofa, "Lehne", {-0.36f, 0.7f, 0.0f}, {0.2f, 0.55f, 2.1f}, fabric);
    box(scene, sofa, "Armlehne vorne", {0.0f, 0.5f, -1.0f}, {0.9f, 0.36f, 0.18f}, fabric);
    box(scene, sofa, "Armlehne hinten", {0.0f, 0.5f, 1.0f}, {0.9f, 0.36f, 0.18f}, fabric);
    MaterialPtr feet = lit("Emulator Sofafüße", {0.2f, 0.16f, 0.12f});
    // The feet end at 0.035 + 0.035 = 0.07, just where the base begins (0.22 - 0.15).
    for (float x : {-0.38f, 0.38f})
        for (float z : {-0.98f, 0.98f}) box(scene, sofa, "Fuß", {x, 0.035f, z}, {0.06f, 0.07f, 0.06f}, feet);
}

void buildTable(Scene& scene, SceneObject* root) {
    SceneObject* table = scene.create("Tisch", root);
    table->transform().setLocalPosition({1.9f, 0.0f, 4.0f});
    MaterialPtr wood = lit("Emulator Tisch", {0.58f, 0.4f, 0.24f});
    box(scene, table, "Platte", {0.0f, 0.74f, 0.0f}, {1.2f, 0.04f, 0.8f}, wood);
    // The legs end at 0.72, the underside of the top (0.74 - 0.02), and stand 2.5 cm in from its
    // edges.
    for (float x : {-0.55f, 0.55f})
        for (float z : {-0.35f, 0.35f}) box(scene, table, "Bein", {x, 0.36f, z}, {0.05f, 0.72f, 0.05f}, wood);
}

}  // namespace

TexturePtr EmulatorRoom::floorTexture(int seed, int size) {
    const int tiles = 4;
    // At size 512 a tile is 128 pixels wide, so x = 300 falls in tile 2 at offset 44.
    const float tilePx = static_cast<float>(size) / tiles;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int tx = static_cast<int>(static_cast<float>(x) / tilePx), ty = static_cast<int>(static_cast<float>(y) / tilePx);
            float gx = std::fmod(static_cast<float>(x), tilePx), gy = std::fmod(static_cast<float>(y), tilePx);
            // Grout lies on a tile's low edges only, two pixels wide for whole tile sizes; the
            // next tile or patch closes the other side.
            bool grout = gx < 1.5f || gy < 1.5f;
            // One tone for the whole tile, from 0.53 to 0.59, as the hash takes the tile's numbers
            // and not the pixel's.
            float tone = 0.56f + 0.06f * (hash(tx, ty, seed) - 0.5f);
            float wear = noise(static_cast<float>(x) / 37.0f, static_cast<float>(y) / 37.0f, seed) - 0.5f;
            float fine = noise(static_cast<float>(x) / 4.0f, static_cast<float>(y) / 4.0f, seed + 11) - 0.5f;
            float speck = hash(x, y, seed + 5) > 0.985f ? -0.12f : 0.0f;
            float v = grout ? 0.36f + 0.04f * fine : tone + 0.08f * wear + 0.05f * fine + speck;
            // With these weights v stays between about 0.34 and 0.66; the clamp keeps the byte
            // casts in range should they be raised.
            v = glm::clamp(v, 0.0f, 1.0f);
            std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4;
            // A slightly warm grey, as concrete tiles under indoor light.
            px[i] = static_cast<std::uint8_t>(v * 255.0f);
            px[i + 1] = static_cast<std::uint8_t>(v * 0.98f * 255.0f);
            px[i + 2] = static_cast<std::uint8_t>(v * 0.94f * 255.0f);
            px[i + 3] = 255;
        }
    }
    auto texture = std::make_shared<Texture>();
    texture->setPixels(size, size, std::move(px));
    return texture;
}

// Each call adds another room. The root has to stay at the origin, since the emulator compares
// hits with kFloorMin and kFloorMax in world coordinates.
SceneObject* EmulatorRoom::build(Scene& scene) {
    SceneObject* root = scene.create(kRootName);
    buildFloor(scene, root);
    buildWalls(scene, root);
    buildDoor(scene, root);
    buildSofa(scene, root);
    buildTable(scene, root);
    return root;
}

}  // namespace korva::ar
