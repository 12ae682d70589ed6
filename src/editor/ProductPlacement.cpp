/*
 * Turns the state of fingers and mouse into the position of the floor patch. Update refreshes the
 * press state, then either turns an unplaced patch towards the camera or passes a placed one to
 * SnapProductToMousePosition, which casts a ray at the floor that SetupFloor chose.
 * PlaceProductAtAnchor and Reset switch between these two cases through isPlaced_. heldByUi_ and
 * grab_ carry one press across frames and are cleared once no finger is down.
 */
#include "ProductPlacement.h"

#include "Bodenverlegung.h"
#include "GroundPlaneUI.h"
#include "GroundPlaneUtilities.h"
#include "PlaneManager.h"
#include "SceneController_04.h"
#include "TouchHandler.h"
#include "platform/ar/Engine.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Selectable.h"

namespace korva {
namespace {

using State = SettingsProvider::State;

void setActive(const Ref<SceneObject>& object, bool active) {
    if (SceneObject* o = object.get()) o->setActive(active);
}

}  // namespace

// Without an AR engine this is false, so the class builds its own floor and ignores the mouse.
bool ProductPlacement::isEmulator() const {
    ar::Engine* ar = engine().services().ar;
    return ar && ar->isEmulator();
}

glm::vec3 ProductPlacement::ProductScale() const { return glm::vec3(ProductSize); }

void ProductPlacement::Start() {
    planeManager_ = scene().firstActiveComponent<PlaneManager>();
    ar::Engine* ar = engine().services().ar;
    SceneObject* cameraObject = ar ? ar->cameraObject() : nullptr;
    mMainCamera = cameraObject ? cameraObject->getComponent<Camera>() : Camera::main(scene());
    groundPlaneUI_ = scene().firstActiveComponent<GroundPlaneUI>();
    SetupFloor();
    // Must be read before Reset multiplies the scale. With a scale of 1 and ProductSize 0.65 the
    // patch ends at 0.65; read afterwards, the next reset would give 0.4225.
    if (SceneObject* plane = Default_Plane.get()) mOriginalChairScale = plane->transform().localScale();
    Reset();
}

void ProductPlacement::SetupFloor() {
    if (isEmulator()) {
        mFloorName = kEmulatorFloorName;
        return;
    }
    mFloorName = kFloorName;
    SceneObject* floor = scene().create(kFloorName);
    auto* collider = floor->addComponent<BoxCollider>();
    // The floor becomes a sibling of the patch, not its child, so dragging the patch does not
    // carry along the surface the drag is measured on.
    if (SceneObject* plane = Default_Plane.get()) floor->setParent(plane->parent(), KeepWorld::Yes);
    floor->transform().setPosition(glm::vec3(0.0f));
    floor->transform().setRotation(glm::quat(1, 0, 0, 0));
    floor->transform().setLocalScale(glm::vec3(1.0f));
    // Reaches 50 m from the origin each way and has no height, so rays meet it at y 0.
    collider->size = {100.0f, 0.0f, 100.0f};
}

void ProductPlacement::Update() {
    if (SceneObject* cube = HelperCube.get())
        if (auto* mesh = cube->getComponent<MeshRenderer>()) mesh->setEnabled(false);
    SceneObject* controllerObject = SceneController_04.get();
    auto* controller = controllerObject ? controllerObject->getComponent<korva::SceneController_04>() : nullptr;
    SceneObject* plane = Default_Plane.get();
    GroundPlaneUI* ui = groundPlaneUI_.get();
    if (!controller || !plane) return;
    // Decided when a finger goes down and kept until all are up, so a press that starts on a
    // control cannot turn into a drag by sliding off it. A second finger going down decides anew
    // for the whole press.
    if (fingerBegan()) heldByUi_ = ui && ui->IsPointerOverUi();
    if (!fingerDown()) {
        heldByUi_ = false;
        grab_.reset();
    }
    // Watching and editing leave the patch where it is. The press state above is still updated, so
    // a mode change in the middle of a press finds it current.
    if (controller->aktState == State::WATCH || controller->aktState == State::EDIT) return;
    if (!isPlaced_) {
        GroundPlaneUtilities::RotateTowardsCamera(*plane);
        setActive(RotationIndicator, false);
        setActive(TranslationIndicator, false);
        return;
    }
    Input* input = engine().input();
    setActive(RotationIndicator, input && input->touchCount() == 2);
    // Runs once per placement from DEFAULT, since the assignment leaves that mode. Raising Changes
    // tells the floor layer to follow the new mode.
    if (controller->aktState == State::DEFAULT) {
        controller->aktState = State::PLACE;
        if (auto* floor = controllerObject->getComponent<Bodenverlegung>()) floor->Changes = true;
        Log::info("HIER KLICK");
    }
    bool fingerOn = TouchHandler::sIsSingleFingerDragging() || TouchHandler::sIsSingleFingerStationary();
    setActive(TranslationIndicator, fingerOn && !heldByUi_ && !(ui && ui->IsCanvasButtonPressed()));
    SnapProductToMousePosition();
}

bool ProductPlacement::fingerDown() const {
    Input* input = engine().input();
    if (!input) return false;
    return input->touchCount() > 0 || (isEmulator() && input->getMouseButton(0));
}

bool ProductPlacement::fingerBegan() const {
    Input* input = engine().input();
    if (!input) return false;
    for (const Touch& t : input->touches())
        if (t.phase == TouchPhase::Began) return true;
    // The mouse counts only while there are no touches, so a click that also arrives as a touch is
    // judged by its touch phase.
    return isEmulator() && input->touchCount() == 0 && input->getMouseButtonDown(0);
}

bool ProductPlacement::dragging() const {
    if (TouchHandler::sIsSingleFingerDragging()) return true;
    // The emulator's mouse, where it is no finger (the window makes it one).
    Input* input = engine().input();
    return isEmulator() && input && input->touchCount() == 0 && input->getMouseButton(0);
}

// A finger that went down on a control belongs to the control, wherever
// it has moved since.
bool ProductPlacement::controlSelected() const {
    for (Selectable* control : scene().activeComponents<Selectable>())
        if (control->isPressed()) return true;
    return false;
}

void ProductPlacement::SnapProductToMousePosition() {
    if (!fingerDown() || heldByUi_ || controlSelected()) return;
    Camera* camera = mMainCamera.get();
    SceneObject* plane = Default_Plane.get();
    if (!camera || !plane) return;
    Ray ray = camera->screenPointToRay(GroundPlaneUI::pointerPosition(engine()), engine().screenSize());
    auto hit = Physics::raycast(scene(), ray);
    // The name must match the floor chosen in SetupFloor; a ray that ends on another object leaves
    // the patch alone for this frame.
    if (!hit || !hit->object || hit->object->name() != mFloorName) return;
    // Taken where the finger first rests on the floor, so the first step of
    // the drag moves the patch as far as the finger.
    if (!grab_) grab_ = plane->transform().position() - hit->point;
    // A resting finger gets this far and records the grip, but moves nothing.
    if (!dragging()) return;
    // With the patch at x 1.0 and the first hit at 0.8 the grip is 0.2; when the finger reaches
    // 1.1 the patch stands at 1.3.
    plane->transform().setPosition(hit->point + *grab_);
}

void ProductPlacement::PlaceProductAtAnchorFacingCamera(Transform& anchor) {
    PlaceProductAtAnchor(anchor);
    if (SceneObject* plane = Default_Plane.get()) GroundPlaneUtilities::RotateTowardsCamera(*plane);
}

void ProductPlacement::PlaceProductAtAnchorAndSnapToMousePosition(Transform& anchor) {
    PlaceProductAtAnchor(anchor);
    // Without an earlier grip this takes one at the anchor, and the patch stays there until the
    // finger moves on.
    SnapProductToMousePosition();
}

void ProductPlacement::PlaceProductAtAnchor(Transform& anchor) {
    SceneObject* plane = Default_Plane.get();
    if (!plane) return;
    // Keeping the world pose preserves the patch's size and heading under the new parent; the
    // zeroed local position then puts its origin on the anchor.
    plane->setParent(&anchor.object(), KeepWorld::Yes);
    plane->transform().setLocalPosition(glm::vec3(0.0f));
    isPlaced_ = true;
}

void ProductPlacement::DetachProductFromAnchor() {
    // Detach first: Reset writes local rotation and scale, which would still be combined with the
    // anchor's while the patch hangs under it.
    if (SceneObject* plane = Default_Plane.get()) plane->setParent(nullptr, KeepWorld::Yes);
    Reset();
}

void ProductPlacement::Reset() {
    if (SceneObject* plane = Default_Plane.get()) {
        plane->transform().setPosition(glm::vec3(0.0f));
        plane->transform().setLocalRotation(glm::quat(1, 0, 0, 0));
        // Computed from the scale stored in Start, not the current one, so repeated resets do not
        // shrink the patch and any resizing is dropped.
        plane->transform().setLocalScale(mOriginalChairScale * ProductScale());
    }
    isPlaced_ = false;
}

}  // namespace korva
