#pragma once
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/gfx/Overlay.h"

namespace korva {

class RectTransform;

// What the tree walk hands a graphic: the clip of the masks above it and the
// product of the canvas-group alphas above it.
struct DrawContext {
    std::optional<glm::ivec4> clip;
    float alpha = 1.0f;
};

// Anything a canvas draws: coloured, optionally hit by the ray caster.
class Graphic : public Component {
public:
    glm::vec4 color{1.0f};
    bool raycastTarget = true;
    // Multiplies `color` on screen; the controls set it for their pressed,
    // hover and disabled looks, so `color` stays what the app chose.
    glm::vec4 stateTint{1.0f};

    RectTransform& rectTransform() const;
    // Appends this graphic's quads in screen pixels.
    virtual void collectQuads(std::vector<OverlayQuad>& out, const DrawContext& context) = 0;

    void Awake() override;

protected:
    // One quad covering `local` (a rectangle in the element's own units).
    OverlayQuad quadFor(glm::vec2 localMin, glm::vec2 localMax, const DrawContext& context) const;
};

}  // namespace korva
