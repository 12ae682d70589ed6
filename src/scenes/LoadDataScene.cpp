#include "LoadDataScene.h"

#include <string>

#include "catalogue/Initialisation.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Material.h"
#include "platform/gfx/Mesh.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace korva {
namespace {

const glm::vec4 kBackground = rgba8(244, 241, 236);
const glm::vec4 kInk = rgba8(50, 50, 50);
const glm::vec4 kAccent = rgba8(0, 104, 71);
const glm::vec4 kTrack = rgba8(222, 217, 209);

RectTransform& placed(Scene& scene, const std::string& name, SceneObject* parent, glm::vec2 anchor, glm::vec2 size,
                      glm::vec2 pivot = {0.5f, 0.5f}) {
    RectTransform& rt = RectTransform::of(*scene.create(name, parent));
    rt.setAnchors(anchor);
    rt.setPivot(pivot);
    rt.setSizeDelta(size);
    return rt;
}

Text& label(SceneObject& object, const std::string& content, int size) {
    auto* text = object.addComponent<Text>();
    text->setText(content);
    text->setFontSize(size);
    text->setAlignment(TextAnchor::MiddleCenter);
    text->setWrap(TextWrap::Overflow);
    text->color = kInk;
    text->raycastTarget = false;
    return *text;
}

}  // namespace

void LoadDataScene::build(Scene& scene) {
    SceneObject* cameraObject = scene.create("Main Camera");
    cameraObject->setTag("MainCamera");
    auto* camera = cameraObject->addComponent<Camera>();
    camera->backgroundColor = kBackground;

    // The loader shows each category picture on its own renderer, in the
    // upper half of the screen above the bar.
    SceneObject* loader = scene.create("Initialisation");
    loader->transform().setLocalPosition({0.0f, 1.15f, 5.0f});
    auto* frame = loader->addComponent<MeshRenderer>();
    frame->mesh = Mesh::quad({2.6f, 2.0f});
    frame->material = Material::create("Kategoriebild", kBackground);
    auto* init = loader->addComponent<Initialisation>();

    SceneObject* canvas = scene.create("Canvas");
    canvas->addComponent<Canvas>();
    label(placed(scene, "Titel", canvas, {0.5f, 0.86f}, {960, 120}).object(), "Bodenbeläge werden aktualisiert", 60);

    // The bar grows from its left edge: its pivot sits there, so the
    // horizontal scale is the shown fraction.
    RectTransform& track = placed(scene, "Balken", canvas, {0.5f, 0.3f}, {840, 36});
    track.object().addComponent<Image>()->color = kTrack;
    RectTransform& fill = placed(scene, "ScalePoint", &track.object(), {0.0f, 0.5f}, {840, 36}, {0.0f, 0.5f});
    fill.object().addComponent<Image>()->color = kAccent;
    fill.setLocalScale({0.0f, 1.0f, 1.0f});

    RectTransform& text = placed(scene, "LoadingText", canvas, {0.5f, 0.24f}, {960, 90});
    // Left-aligned inside a centred box, so the growing dots do not shift the words.
    label(text.object(), Initialisation::kLoadingText, 48).setAlignment(TextAnchor::MiddleLeft);
    text.setSizeDelta({560, 90});

    init->ScalePoint = &fill.object();
    init->LoadingText = &text.object();
}

}  // namespace korva
