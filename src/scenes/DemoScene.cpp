/*
 * Builds a scene whose pictures are computed in code: put writes the pixels, texture wraps them,
 * and the results go to the floor, the board and three discs. The add functions that build calls
 * share only the scene and take nothing from one another. Presses reach the log by two paths, from
 * the board through its collider and DemoPressLogger, and from the UI button through its onClick
 * listener.
 */
#include "DemoScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/SpriteRenderer.h"
#include "platform/physics/QuadCollider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace korva {
namespace {

using Rgba = std::vector<std::uint8_t>;

// Channels are clamped to 0 to 1 and rounded, so 0.5 is stored as 128. The caller keeps x and y
// inside the image and px at w * h * 4 bytes; with w = 512, pixel (3, 2) starts at byte 4108.
void put(Rgba& px, int w, int x, int y, float r, float g, float b, float a = 1.0f) {
    auto at = static_cast<std::size_t>((y * w + x) * 4);
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    px[at] = byte(r);
    px[at + 1] = byte(g);
    px[at + 2] = byte(b);
    px[at + 3] = byte(a);
}

TexturePtr texture(int w, int h, Rgba pixels) {
    auto t = std::make_shared<Texture>();
    t->setPixels(w, h, std::move(pixels));
    return t;
}

// Eight oak-coloured planks side by side, with grain lines and dark joints.
TexturePtr woodTexture() {
    const int w = 512, h = 512, planks = 16;
    Rgba px(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer division gives planks 0 to 15, each 32 pixels wide: x = 100 falls in plank
            // 3.
            int plank = x * planks / w;
            // One brightness for the whole plank, between 0.70 and 1.00, so that neighbours
            // differ.
            float shade = 0.85f + 0.15f * std::sin(static_cast<float>(plank) * 2.3f);
            // The inner sine bends the grain lines along y, and adding the plank number shifts the
            // bend from plank to plank.
            float grain = 0.06f * std::sin(static_cast<float>(x) * 0.9f + std::sin(static_cast<float>(y) * 0.05f + plank) * 4.0f);
            // Dark pixels are the first column of a plank and one row in every 300. The 97 per
            // plank staggers the ends: plank 0 has them at rows 0 and 300, plank 1 at 203 and 503.
            bool joint = x % (w / planks) == 0 || (y + plank * 97) % 300 == 0;
            float k = joint ? 0.45f : shade + grain;
            put(px, w, x, y, 0.76f * k, 0.56f * k, 0.34f * k);
        }
    return texture(w, h, std::move(px));
}

TexturePtr checkerTexture() {
    const int w = 128, h = 128, cell = 16;
    Rgba px(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Fields of 16 pixels make an 8 by 8 board; an even sum of column and row is dark, so
            // field (0, 0) is dark and (1, 0) light.
            bool dark = ((x / cell) + (y / cell)) % 2 == 0;
            if (dark) put(px, w, x, y, 0.12f, 0.20f, 0.45f);
            else put(px, w, x, y, 0.95f, 0.93f, 0.86f);
        }
    return texture(w, h, std::move(px));
}

// A soft disc with a transparent surround, tinted by the sprite renderer.
TexturePtr discTexture() {
    const int size = 64;
    Rgba px(static_cast<std::size_t>(size * size * 4));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Maps pixel centres to -1 to 1, which keeps the disc symmetric: x = 0 gives about
            // -0.98 and x = 63 about 0.98.
            float dx = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
            float dy = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
            float d = std::sqrt(dx * dx + dy * dy);
            // Opaque up to d = 0.875, then falling to zero at d = 1, an edge about four pixels
            // wide. The corners lie beyond 1 and are clamped to zero.
            float alpha = std::clamp((1.0f - d) * 8.0f, 0.0f, 1.0f);
            put(px, size, x, y, 1.0f, 1.0f, 1.0f, alpha);
        }
    return texture(size, size, std::move(px));
}

// Logs presses, so a scenario can check that a press reached the board.
class DemoPressLogger : public Cloneable<DemoPressLogger> {
public:
    void OnMouseDown() override { Log::info(DemoScene::kPressedLog); }
    std::string typeName() const override { return "DemoPressLogger"; }
};

void addCamera(Scene& scene) {
    SceneObject* object = scene.create("Main Camera");
    object->setTag("MainCamera");
    object->transform().setLocalPosition({0.0f, 2.0f, -4.2f});
    object->transform().setLocalEulerAngles({20.0f, 0.0f, 0.0f});
    auto* camera = object->addComponent<Camera>();
    camera->fieldOfView = 60.0f;
    camera->backgroundColor = {0.55f, 0.70f, 0.85f, 1.0f};
}

void addFloor(Scene& scene) {
    SceneObject* floor = scene.create("Boden");
    // The quad lies in its x-y plane; turned about x it becomes the floor.
    floor->transform().setLocalEulerAngles({90.0f, 0.0f, 0.0f});
    auto* renderer = floor->addComponent<MeshRenderer>();
    renderer->mesh = Mesh::quad({10.0f, 10.0f});
    renderer->material = Material::create("Holzboden");
    renderer->material->mainTexture = woodTexture();
}

void addBoard(Scene& scene) {
    SceneObject* board = scene.create("Schachbrett");
    board->transform().setLocalPosition({0.0f, 0.75f, 0.5f});
    board->transform().setLocalEulerAngles({0.0f, 20.0f, 0.0f});
    auto* renderer = board->addComponent<MeshRenderer>();
    renderer->mesh = Mesh::quad({1.4f, 1.4f});
    renderer->material = Material::create("Schachbrett");
    renderer->material->mainTexture = checkerTexture();
    auto* collider = board->addComponent<QuadCollider>();
    // Same size as the mesh, so the area that takes presses matches the board that is seen.
    collider->size = {1.4f, 1.4f};
    board->addComponent<DemoPressLogger>();
}

void addSprites(Scene& scene) {
    SpritePtr disc = Sprite::create(discTexture(), {0, 0, 64, 64}, {0.5f, 0.5f}, 100.0f, "Scheibe");
    const glm::vec4 colors[] = {{0.95f, 0.35f, 0.25f, 1}, {0.30f, 0.75f, 0.35f, 1}, {0.98f, 0.80f, 0.20f, 1}};
    const glm::vec3 places[] = {{-0.9f, 0.3f, -0.8f}, {0.95f, 0.45f, -0.3f}, {-0.9f, 2.2f, 1.6f}};
    SceneObject* group = scene.create("Sprites");
    for (int i = 0; i < 3; ++i) {
        SceneObject* o = scene.create("Scheibe " + std::to_string(i + 1), group);
        o->transform().setLocalPosition(places[i]);
        // Scales are 0.9, 1.2 and 1.5 for i = 0, 1 and 2.
        o->transform().setLocalScale(glm::vec3(0.9f + 0.3f * static_cast<float>(i)));
        auto* sprite = o->addComponent<SpriteRenderer>();
        sprite->sprite = disc;
        sprite->color = colors[i];
        sprite->sortingOrder = i;
    }
}

Text* addLabel(Scene& scene, const std::string& name, SceneObject* parent, const std::string& text, int size) {
    SceneObject* o = scene.create(name, parent);
    RectTransform& rect = RectTransform::of(*o);
    // Anchors on the parent's opposite corners with a zero size delta make the label exactly as
    // large as its parent, whatever size that has.
    rect.setAnchors({0, 0}, {1, 1});
    rect.setSizeDelta({0, 0});
    // A new element adopts its current local position; centre it explicitly.
    rect.setAnchoredPosition({0, 0});
    auto* label = o->addComponent<Text>();
    label->setText(text);
    label->setFontSize(size);
    label->setAlignment(TextAnchor::MiddleCenter);
    label->color = {1, 1, 1, 1};
    // The label covers its whole parent, so it must not take the raycast meant for the button's
    // image beneath it.
    label->raycastTarget = false;
    return label;
}

// A title bar and one button whose label answers a press, so the UI path
// (layout, text, ray caster, click listeners) can be seen and scripted.
void addUi(Scene& scene) {
    SceneObject* canvas = scene.create("Canvas");
    RectTransform::of(*canvas);
    canvas->addComponent<Canvas>();

    SceneObject* bar = scene.create("Titelleiste", canvas);
    RectTransform& barRect = RectTransform::of(*bar);
    // Anchored along the top edge with the pivot at its own top, the bar spans the full width and
    // hangs down 170.
    barRect.setAnchors({0, 1}, {1, 1});
    barRect.setPivot({0.5f, 1.0f});
    barRect.setSizeDelta({0, 170});
    barRect.setAnchoredPosition({0, 0});
    bar->addComponent<Image>()->color = {0.10f, 0.16f, 0.30f, 0.85f};
    addLabel(scene, "Titel", bar, DemoScene::kTitle, 60);

    SceneObject* knopf = scene.create("Knopf", canvas);
    RectTransform& knopfRect = RectTransform::of(*knopf);
    // Anchor and pivot are both at the bottom centre, so the 140 below is the distance from the
    // canvas's lower edge to the button's.
    knopfRect.setAnchors({0.5f, 0.0f});
    knopfRect.setPivot({0.5f, 0.0f});
    knopfRect.setSizeDelta({560, 150});
    knopfRect.setAnchoredPosition({0, 140});
    knopf->addComponent<Image>()->color = {0.93f, 0.45f, 0.12f, 1.0f};
    Text* label = addLabel(scene, "Knopf Text", knopf, "Drück mich", 52);
    // The listener is stored in the button's event and runs long after addUi returns, so it keeps
    // a Ref and tests it at each press instead of holding the raw pointer.
    Ref<Text> labelRef(label);
    knopf->addComponent<Button>()->onClick.addListener(DemoScene::kButtonHandler, [labelRef] {
        Log::info(DemoScene::kButtonLog);
        if (Text* t = labelRef.get()) t->setText("Gedrückt!");
    });
}

}  // namespace

void DemoScene::build(Scene& scene) {
    addCamera(scene);
    addFloor(scene);
    addBoard(scene);
    addSprites(scene);
    addUi(scene);
}

}  // namespace korva
