/*
 * Moves the object with the first finger, using the half screen size that Awake takes once.
 */
#include "MoveByTouch.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"

namespace korva {

void MoveByTouch::Awake() {
    glm::vec2 screen = engine().screenSize();
    width = screen.x * 0.5f;
    height = screen.y * 0.5f;
    position = glm::vec3(0.0f);
}

void MoveByTouch::Update() {
    Input* input = engine().input();
    if (!input || input->touchCount() < 1) return;
    const Touch& touch = input->getTouch(0);
    if (touch.phase != TouchPhase::Moved || width <= 0.0f || height <= 0.0f) return;
    // On a screen 1000 pixels wide, width is 500 and a finger at x = 750 gives -0.5.
    position = {-(touch.position.x - width) / width, (touch.position.y - height) / height, 0.0f};
    transform().setPosition(position);
}

}  // namespace korva
