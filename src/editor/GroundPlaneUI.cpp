#include "GroundPlaneUI.h"

#include "PlaneManager.h"
#include "ProductPlacement.h"
#include "SceneController_04.h"
#include "TouchHandler.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace korva {
namespace {

const char* modeName(SettingsProvider::State mode) {
    switch (mode) {
        case SettingsProvider::State::DEFAULT: return "DEFAULT";
        case SettingsProvider::State::PLACE: return "PLACE";
        case SettingsProvider::State::EDIT: return "EDIT";
        case SettingsProvider::State::WATCH: return "WATCH";
    }
    return "DEFAULT";
}

}  // namespace

glm::vec2 GroundPlaneUI::pointerPosition(const Engine& engine) {
    Input* input = engine.input();
    if (!input) return glm::vec2(0.0f);
    if (input->touchCount() > 0) return input->getTouch(0).position;
    return input->mousePosition();
}

void GroundPlaneUI::Start() {
    planeManager_ = scene().firstActiveComponent<PlaneManager>();
    productPlacement_ = scene().firstActiveComponent<ProductPlacement>();
    touchHandler_ = scene().firstActiveComponent<TouchHandler>();
}

bool GroundPlaneUI::IsCanvasButtonPressed() const {
    glm::vec2 at = pointerPosition(engine());
    for (const RaycastResult& hit : GraphicRaycaster::raycast(scene(), at)) {
        if (!hit.object) continue;
        if (hit.object->getComponentInParent<Toggle>() || hit.object->getComponent<Button>()) return true;
    }
    return false;
}

bool GroundPlaneUI::IsPointerOverUi() const { return !GraphicRaycaster::raycast(scene(), pointerPosition(engine())).empty(); }

void GroundPlaneUI::LateUpdate() {
    SceneObject* label = Instructions.get();
    SceneObject* controllerObject = SceneController_04.get();
    if (!label || !controllerObject) return;
    auto* controller = controllerObject->getComponent<korva::SceneController_04>();
    auto* text = label->getComponent<Text>();
    if (controller && text) text->setText(modeName(controller->aktState));
}

}  // namespace korva
