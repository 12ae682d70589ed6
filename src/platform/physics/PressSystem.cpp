/*
 * Collects the positions of touches that have just begun, casts a ray from the main camera through
 * each, and calls OnMouseDown on the active components of the nearest object hit. Both the
 * positions and the components are copied to local lists before a handler runs.
 */
#include "PressSystem.h"

#include <vector>

#include "Physics.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/Camera.h"
#include "platform/input/Input.h"

namespace korva {
namespace {

void pressObject(SceneObject& object) {
    // Collect first: a handler may add or remove components of the object.
    std::vector<LifeToken> tokens;
    // These raw pointers do not own the components. The token at the same index must be tested
    // before the pointer is used, because an earlier handler may have destroyed that component.
    std::vector<Component*> targets;
    for (const auto& c : object.components()) {
        if (!c->isActiveAndEnabled()) continue;
        targets.push_back(c.get());
        tokens.push_back(c->lifeToken());
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (*tokens[i] && targets[i]->isActiveAndEnabled()) targets[i]->OnMouseDown();
}

}  // namespace

void PressSystem::beforeUpdate(Engine& engine) {
    Input* input = engine.input();
    if (!input) return;
    std::vector<glm::vec2> presses;
    for (const Touch& t : input->touches())
        if (t.phase == TouchPhase::Began) presses.push_back(t.position);
    for (glm::vec2 point : presses) {
        // Looked up again for each press, as a handler of the previous one may have changed the
        // camera.
        Camera* camera = Camera::main(engine.scene());
        if (!camera) return;
        Ray ray = camera->screenPointToRay(point, engine.screenSize());
        std::optional<RaycastHit> hit = Physics::raycast(engine.scene(), ray);
        if (hit) pressObject(*hit->object);
    }
}

}  // namespace korva
