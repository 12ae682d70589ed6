#include "CheckDataScene.h"

#include <string>

#include "catalogue/CheckingData.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/ui/Button.h"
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
const glm::vec4 kCard = rgba8(255, 255, 255);

RectTransform& stretched(Scene& scene, const std::string& name, SceneObject* parent) {
    RectTransform& rt = RectTransform::of(*scene.create(name, parent));
    rt.setAnchors({0, 0}, {1, 1});
    rt.setSizeDelta({0, 0});
    return rt;
}

RectTransform& placed(Scene& scene, const std::string& name, SceneObject* parent, glm::vec2 anchor, glm::vec2 size,
                      glm::vec2 offset = {0, 0}) {
    RectTransform& rt = RectTransform::of(*scene.create(name, parent));
    rt.setAnchors(anchor);
    rt.setSizeDelta(size);
    rt.setAnchoredPosition(offset);
    return rt;
}

Text& label(SceneObject& object, const std::string& content, int size, glm::vec4 color) {
    auto* text = object.addComponent<Text>();
    text->setText(content);
    text->setFontSize(size);
    text->setAlignment(TextAnchor::MiddleCenter);
    text->color = color;
    text->raycastTarget = false;
    return *text;
}

Button& button(Scene& scene, const std::string& name, SceneObject* parent, glm::vec2 offset, const std::string& caption,
               glm::vec4 face, glm::vec4 ink) {
    RectTransform& rt = placed(scene, name, parent, {0.5f, 0.5f}, {380, 130}, offset);
    rt.object().addComponent<Image>()->color = face;
    auto* b = rt.object().addComponent<Button>();
    RectTransform& text = stretched(scene, "Text", &rt.object());
    label(text.object(), caption, 46, ink);
    return *b;
}

}  // namespace

void CheckDataScene::build(Scene& scene) {
    SceneObject* cameraObject = scene.create("Main Camera");
    cameraObject->setTag("MainCamera");
    cameraObject->addComponent<Camera>()->backgroundColor = kBackground;

    SceneObject* canvas = scene.create("Canvas");
    canvas->addComponent<Canvas>();
    stretched(scene, "Hintergrund", canvas).object().addComponent<Image>()->color = kBackground;
    label(placed(scene, "Titel", canvas, {0.5f, 0.62f}, {960, 140}).object(), "Katalog wird geprüft", 64, kInk);
    label(placed(scene, "Hinweis", canvas, {0.5f, 0.55f}, {960, 100}).object(), "Einen Moment bitte …", 44, kInk);

    // The question covers the screen so nothing behind it can be pressed.
    RectTransform& panel = stretched(scene, "CheckbockLoadNewData", canvas);
    panel.object().addComponent<Image>()->color = {0.0f, 0.0f, 0.0f, 0.45f};
    RectTransform& card = placed(scene, "Karte", &panel.object(), {0.5f, 0.5f}, {940, 620});
    card.object().addComponent<Image>()->color = kCard;
    Text& question = label(placed(scene, "Frage", &card.object(), {0.5f, 0.5f}, {840, 260}, {0, 120}).object(),
                           kQuestion, 54, kInk);
    question.setWrap(TextWrap::Wrap);

    SceneObject* checker = scene.create("CheckingData");
    auto* check = checker->addComponent<CheckingData>();
    check->CheckbockLoadNewData = &panel.object();
    Ref<CheckingData> handler(check);
    button(scene, "Checkbox_Ja", &card.object(), {205, -160}, kYesLabel, kAccent, colors::white)
        .onClick.addListener("Checkbox_Ja", [handler] {
            if (auto* c = handler.get()) c->Checkbox_Ja();
        });
    button(scene, "Checkbox_Nein", &card.object(), {-205, -160}, kNoLabel, rgba8(226, 222, 215), kInk)
        .onClick.addListener("Checkbox_Nein", [handler] {
            if (auto* c = handler.get()) c->Checkbox_Nein();
        });
    panel.object().setActive(false);
}

}  // namespace korva
