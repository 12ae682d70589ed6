/*
 * Tells whether the pointer is on the interface, and keeps the mode label and the hint current.
 * Start looks up the plane manager and the placement once; LateUpdate then reads their state and
 * the controller's mode and passes them to anleitung, which picks the text from its arguments
 * alone. The pointer queries raycast afresh on each call and share no state with the texts.
 */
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
    // Reached only by a value outside the listed modes.
    return "DEFAULT";
}

}  // namespace

// Without an input the result is the origin, which callers can't tell from a real pointer there.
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
        // A toggle counts when anything below it is hit, a button only when the hit object itself
        // carries it.
        if (hit.object->getComponentInParent<Toggle>() || hit.object->getComponent<Button>()) return true;
    }
    return false;
}

bool GroundPlaneUI::IsPointerOverUi() const { return !GraphicRaycaster::raycast(scene(), pointerPosition(engine())).empty(); }

std::string GroundPlaneUI::anleitung(const ar::TrackingState& status, bool floorHit, bool placed,
                                     SettingsProvider::State mode) {
    using ar::StatusDetail;
    using ar::TrackingStatus;
    // The order of the tests decides the hint: lost tracking comes before the mode, so a placed
    // patch in EDIT still asks for the floor first.
    if (status.detail == StatusDetail::Relocalising ||
        (placed && !PlaneManager::trackedOrLimited(status)))
        return "Tracking verloren: Richten Sie das Handy wieder auf die Fläche und bewegen Sie es langsam.";
    if (!PlaneManager::trackedOrLimited(status))
        return "Bewegen Sie das Handy langsam hin und her, bis der Boden erkannt ist.";
    if (!placed) {
        // Tested before floorHit because PlaneManager reports no floor hit in WATCH, so the text
        // about aiming at the floor would never go away.
        if (mode == SettingsProvider::State::WATCH) return "Gesperrt: Tippen Sie auf „Bewegen“, um die Fläche hinzulegen.";
        return floorHit ? "Tippen Sie auf den Boden, um die Fläche dort hinzulegen."
                        : "Richten Sie das Handy schräg auf den Boden, bis der Ring erscheint.";
    }
    switch (mode) {
        case SettingsProvider::State::EDIT:
            return "Tippen Sie auf ein Feld, um eine Diele zu legen oder wegzunehmen, oder ziehen Sie über den Boden, "
                   "um eine ganze Fläche zu legen.";
        case SettingsProvider::State::WATCH:
            return "Gesperrt: Gehen Sie um die Fläche herum. „Bewegen“ gibt sie wieder frei.";
        default:
            return "Ziehen Sie die Fläche mit einem Finger. Mit zwei Fingern drehen Sie sie und ändern die Größe.";
    }
}

void GroundPlaneUI::LateUpdate() {
    SceneObject* label = Instructions.get();
    SceneObject* controllerObject = SceneController_04.get();
    if (!label || !controllerObject) return;
    // The member of the same name hides the class here, hence the namespace in front.
    auto* controller = controllerObject->getComponent<korva::SceneController_04>();
    auto* text = label->getComponent<Text>();
    if (controller && text) text->setText(modeName(controller->aktState));

    SceneObject* hint = Anleitung.get();
    if (!hint || !controller) return;
    SceneObject* cards = Hinweise.get();
    SceneObject* note = Meldung.get();
    // Both lie at the top; drawn over each other neither could be read.
    const bool stepAside = (cards && cards->activeInHierarchy()) || (note && note->activeInHierarchy());
    // Equal values mean the hint is in the wrong state: active while it should step aside, or
    // inactive while it should show. Otherwise nothing is switched.
    if (hint->activeSelf() == stepAside) hint->setActive(!stepAside);
    // Inactive children are included so the text stays current while the hint is hidden.
    auto* hintText = hint->getComponentInChildren<Text>(IncludeInactive::Yes);
    PlaneManager* manager = planeManager_.get();
    ProductPlacement* placement = productPlacement_.get();
    if (!hintText || !manager) return;
    // A missing placement counts as not placed.
    std::string wanted = anleitung(manager->cachedStatus(), manager->GroundPlaneHitReceived,
                                   placement && placement->IsPlaced(), controller->aktState);
    if (hintText->text() != wanted) hintText->setText(wanted);
}

}  // namespace korva
