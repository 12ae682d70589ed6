/*
 * Turns a rectangle in an element's own units into a tinted, clipped screen quad for the derived
 * graphics.
 */
#include "Graphic.h"

#include "RectTransform.h"
#include "platform/engine/SceneObject.h"

namespace korva {

RectTransform& Graphic::rectTransform() const { return RectTransform::of(object()); }

void Graphic::Awake() { rectTransform(); }

OverlayQuad Graphic::quadFor(glm::vec2 lo, glm::vec2 hi, const DrawContext& context) const {
    const glm::mat4& m = transform().localToWorld();
    // Each corner is transformed by itself, so rotated elements stay correct.
    auto at = [&](float x, float y) { return glm::vec2(m * glm::vec4(x, y, 0.0f, 1.0f)); };
    OverlayQuad q;
    q.corners[0] = at(lo.x, lo.y);
    q.corners[1] = at(hi.x, lo.y);
    q.corners[2] = at(hi.x, hi.y);
    q.corners[3] = at(lo.x, hi.y);
    glm::vec4 c = color * stateTint;
    // Group alpha touches only the alpha: 0.8 with a tint of 0.5 and a group at 0.5 gives 0.2.
    q.color = glm::vec4(glm::vec3(c), c.a * context.alpha);
    q.clip = context.clip;
    return q;
}

}  // namespace korva
