#pragma once
#include <glm/glm.hpp>

#include "PointerHandler.h"
#include "RectTransform.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

// Scrolls a content container inside a viewport by dragging (and the mouse
// wheel). The content never leaves the viewport's edges: a content shorter
// than the viewport sticks to its top (left). Vertically the scrolled length
// runs from the content's top to the lowest edge of the elements it shows
// (its own bottom only when it shows none), so an oversized container
// cannot be scrolled into emptiness. After a drag the content coasts
// on with the drag's speed, slowing down by `decelerationRate` a second.
// Give the viewport a RectMask so what scrolls out of it is clipped.
class ScrollRect : public Cloneable<ScrollRect>, public PointerHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // own rectangle when unset
    bool vertical = true;
    bool horizontal = false;
    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the speed left after a second
    float scrollSensitivity = 60.0f;  // content units a wheel step

    // 1 with the content's top at the viewport's top, 0 at its bottom.
    float verticalNormalizedPosition();
    void setVerticalNormalizedPosition(float value);
    glm::vec2 velocity() const { return velocity_; }
    bool dragging() const { return dragging_; }

    // Moves the content by a distance in the viewport's units, clamped.
    void scrollBy(glm::vec2 viewportDelta);
    // Pulls the content back inside its limits.
    void clamp();

    bool wantsDrag() const override { return true; }
    void onBeginDrag(const PointerEvent&) override;
    void onDrag(const PointerEvent&) override;
    void onEndDrag(const PointerEvent&) override;
    void onScroll(float wheelDelta) override;

    void LateUpdate() override;
    void remapReferences(const CloneMap& map) override;

private:
    RectTransform* viewportRect();
    // Content bounds in viewport units: min, max.
    std::pair<glm::vec2, glm::vec2> contentBounds();
    // Correction that brings the content inside its limits, viewport units.
    glm::vec2 overshoot();
    void moveContent(glm::vec2 viewportDelta);

    glm::vec2 velocity_{0.0f};
    bool dragging_ = false;
};

}  // namespace korva
