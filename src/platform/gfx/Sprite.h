#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "Texture.h"

namespace korva {

// A rectangle of a texture shown as a picture: in world space it is
// rect.size / pixelsPerUnit units large, placed so `pivot` (fractions of the
// rectangle) sits at the object's origin.
struct Sprite {
    TexturePtr texture;
    glm::vec4 rect{0.0f};          // x, y, width, height in texture pixels
    glm::vec2 pivot{0.5f, 0.5f};   // fractions of rect
    float pixelsPerUnit = 100.0f;
    std::string name;

    static std::shared_ptr<Sprite> create(TexturePtr texture, glm::vec4 rect, glm::vec2 pivot, float pixelsPerUnit,
                                          std::string name = {}) {
        auto s = std::make_shared<Sprite>();
        s->texture = std::move(texture);
        s->rect = rect;
        s->pivot = pivot;
        s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
        s->name = std::move(name);
        return s;
    }
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace korva
