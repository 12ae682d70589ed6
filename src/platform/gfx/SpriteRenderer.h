#pragma once
#include "Sprite.h"
#include "platform/engine/Component.h"

namespace korva {

// Draws a sprite in world space, in the object's x-y plane, sized by the
// sprite's pixels per unit, tinted by `color`.
class SpriteRenderer : public Cloneable<SpriteRenderer> {
public:
    SpritePtr sprite;
    glm::vec4 color{1.0f};
    int sortingOrder = 0;

    std::string typeName() const override { return "SpriteRenderer"; }
};

}  // namespace korva
