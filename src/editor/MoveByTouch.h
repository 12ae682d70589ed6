#pragma once
#include <glm/glm.hpp>

#include "platform/engine/Component.h"

namespace korva {

// Moves its own object with a moving finger: the screen maps onto -1 .. 1
// on both axes, mirrored left to right (left edge +1, right edge -1, bottom
// -1, top +1).
class MoveByTouch : public Component {
public:
    glm::vec3 position{0.0f};
    float width = 0.0f;   // half the screen width in pixels, taken when made
    float height = 0.0f;  // half the screen height

    void Awake() override;
    void Update() override;

    std::string typeName() const override { return "MoveByTouch"; }
};

}  // namespace korva
