#pragma once
#include <array>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

namespace korva {

// A rectangle in the parent's units, x to the right, y up.
struct UiRect {
    glm::vec2 min{0.0f};  // lower left corner
    glm::vec2 size{0.0f};
    glm::vec2 max() const { return min + size; }
    glm::vec2 center() const { return min + size * 0.5f; }
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
};

// Layout rectangle of a UI element, driving the local position of the
// object's Transform.
//
// The anchors are two corners in fractions of the parent's rectangle (x from
// the left, y from the bottom). The element's size is the anchor rectangle
// plus `sizeDelta`; its pivot (fractions of its own rectangle) sits at
// `anchoredPosition` from the anchor reference point (the anchor point when
// both anchors coincide). The Transform's local position is the pivot's offset
// from the parent's pivot.
//
// The anchored position is what the element keeps: when the parent's rectangle
// changes, the local position follows. A local position written from outside
// (Transform::setLocalPosition, a reparent keeping world placement) is turned
// back into an anchored position against the parent's rectangle of that
// moment; every change of a rectangle first settles the positions below it,
// so "that moment" is exact.
class RectTransform : public Cloneable<RectTransform> {
public:
    // The RectTransform of an object, added when it has none.
    static RectTransform& of(SceneObject& object);

    glm::vec2 anchorMin() const { return anchorMin_; }
    glm::vec2 anchorMax() const { return anchorMax_; }
    glm::vec2 pivot() const { return pivot_; }
    glm::vec2 sizeDelta() const { return sizeDelta_; }
    glm::vec2 anchoredPosition() const;
    void setAnchorMin(glm::vec2 a);
    void setAnchorMax(glm::vec2 a);
    void setAnchors(glm::vec2 min, glm::vec2 max);
    void setAnchors(glm::vec2 both) { setAnchors(both, both); }
    void setPivot(glm::vec2 p);
    void setSizeDelta(glm::vec2 s);
    void setAnchoredPosition(glm::vec2 p);
    // Edges relative to the anchor corners (handy with stretched anchors).
    glm::vec2 offsetMin() const;
    glm::vec2 offsetMax() const;
    void setOffsets(glm::vec2 min, glm::vec2 max);

    // Local position of the pivot relative to the parent's pivot, plus depth.
    glm::vec3 localPosition() const;
    void setLocalPosition(const glm::vec3& p);
    glm::vec3 localScale() const;
    void setLocalScale(const glm::vec3& s);
    // Reparents (keeping world placement when asked) and takes the resulting
    // local position as the new anchored position.
    void setParent(SceneObject* parent, KeepWorld keep = KeepWorld::No);

    // Own rectangle relative to the own pivot, in own units.
    UiRect rect() const;
    glm::vec2 size() const { return rect().size; }
    // Corners in world units (screen pixels below a screen canvas): lower left,
    // lower right, upper right, upper left.
    std::array<glm::vec3, 4> worldCorners() const;
    // Whether a world point (z ignored) lies inside the rectangle.
    bool containsWorldPoint(glm::vec2 world) const;

    // Brings the local positions of this subtree up to date (used by the UI
    // pass each frame; setters do it themselves).
    void layoutSubtree();

private:
    // Rectangle of the parent's RectTransform (empty at the parent's origin
    // when the parent has none).
    UiRect parentRect() const;
    glm::vec2 anchorReference(const UiRect& parent) const;
    // Adopts a local position written from outside as the anchored position.
    void sync() const;
    void apply();
    void syncSubtree() const;
    void applySubtree();
    template <class F>
    void changeRect(F&& change);

    glm::vec2 anchorMin_{0.5f, 0.5f};
    glm::vec2 anchorMax_{0.5f, 0.5f};
    glm::vec2 pivot_{0.5f, 0.5f};
    glm::vec2 sizeDelta_{100.0f, 100.0f};
    mutable glm::vec2 anchored_{0.0f};
    mutable bool synced_ = false;
    mutable glm::vec3 applied_{0.0f};
};

}  // namespace korva
