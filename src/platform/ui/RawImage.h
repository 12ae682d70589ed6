#pragma once
#include "Graphic.h"
#include "platform/gfx/Texture.h"

namespace korva {

// A texture shown directly, through a uv rectangle (x, y, width, height in
// fractions of the texture, y up).
class RawImage : public Cloneable<RawImage, Graphic> {
public:
    TexturePtr texture;
    glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};

    void collectQuads(std::vector<OverlayQuad>& out, const DrawContext& context) override;
};

}  // namespace korva
