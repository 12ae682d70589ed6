#pragma once
#include "Graphic.h"
#include "platform/gfx/Sprite.h"

namespace korva {

// A sprite tinted by `color`; without a sprite a plain rectangle of the colour.
class Image : public Cloneable<Image, Graphic> {
public:
    SpritePtr sprite;
    // Fits the sprite inside the rectangle at its own aspect ratio, centred.
    bool preserveAspect = false;

    void collectQuads(std::vector<OverlayQuad>& out, const DrawContext& context) override;
};

}  // namespace korva
