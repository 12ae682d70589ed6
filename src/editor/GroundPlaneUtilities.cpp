/*
 * Turns an object upright towards the AR camera, and switches what makes an object tree visible
 * and touchable without deactivating the objects themselves.
 */
#include "GroundPlaneUtilities.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/ar/Engine.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/SpriteRenderer.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Canvas.h"

namespace korva {
namespace {

template <class T>
void switchAll(SceneObject& object, bool on) {
    std::vector<T*> found;
    object.getComponentsInChildren<T>(found, IncludeInactive::Yes);
    for (T* c : found) c->setEnabled(on);
}

}  // namespace

void GroundPlaneUtilities::RotateTowardsCamera(SceneObject& object) {
    ar::Engine* ar = object.scene().engine().services().ar;
    SceneObject* camera = ar ? ar->cameraObject() : nullptr;
    if (!camera) return;
    glm::vec3 from = object.transform().position(), to = camera->transform().position();
    glm::vec2 d{to.x - from.x, to.z - from.z};
    // Directly below the camera there is no horizontal direction, and atan2 of two zeros would
    // snap the object to angle 0.
    if (glm::length(d) < 1e-5f) return;
    // With x as first argument the angle counts from +z: a camera towards +x gives d = (1, 0) and
    // a turn of 90 degrees.
    object.transform().setRotation(glm::angleAxis(std::atan2(d.x, d.y), glm::vec3(0, 1, 0)));
}

void GroundPlaneUtilities::EnableRendererColliderCanvas(SceneObject& object, Switch enable) {
    bool on = enable == Switch::On;
    switchAll<MeshRenderer>(object, on);
    switchAll<SpriteRenderer>(object, on);
    switchAll<Collider>(object, on);
    switchAll<Canvas>(object, on);
}

}  // namespace korva
