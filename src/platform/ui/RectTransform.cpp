/*
 * Converts between two forms of an element's place: the anchored position kept here and the local
 * position held by its Transform. sync() adopts a local position that differs from the last one
 * applied, and apply() writes the anchored position back out. Both depend on the parent's
 * rectangle, so changeRect() settles the subtree against the old rectangles, makes the change,
 * then rewrites the local positions from the new ones.
 */
#include "RectTransform.h"

#include <cmath>

namespace korva {

RectTransform& RectTransform::of(SceneObject& object) {
    if (auto* rt = object.getComponent<RectTransform>()) return *rt;
    return *object.addComponent<RectTransform>();
}

UiRect RectTransform::parentRect() const {
    SceneObject* parent = object().parent();
    if (!parent) return {};
    auto* rt = parent->getComponent<RectTransform>();
    return rt ? rt->rect() : UiRect{};
}

// In a 200 by 100 parent with a centred pivot, anchors (0, 0) to (1, 1) and an own pivot of (0, 1)
// give (-100, 50), the parent's upper left corner.
glm::vec2 RectTransform::anchorReference(const UiRect& parent) const {
    glm::vec2 lo = parent.min + anchorMin_ * parent.size;
    glm::vec2 hi = parent.min + anchorMax_ * parent.size;
    return lo + (hi - lo) * pivot_;
}

UiRect RectTransform::rect() const {
    UiRect parent = parentRect();
    // With anchors 0 to 1 across a 200 wide parent, a sizeDelta of -20 leaves a width of 180; a
    // centred pivot then puts min.x at -90.
    glm::vec2 size = (anchorMax_ - anchorMin_) * parent.size + sizeDelta_;
    return UiRect{-pivot_ * size, size};
}

void RectTransform::sync() const {
    glm::vec3 lp = transform().localPosition();
    // A local position equal to applied_ is our own last write, so anchored_ still holds; the
    // first call has synced_ false and adopts whatever is there.
    if (synced_ && lp == applied_) return;
    anchored_ = glm::vec2(lp) - anchorReference(parentRect());
    applied_ = lp;
    synced_ = true;
}

void RectTransform::apply() {
    sync();
    glm::vec3 lp = transform().localPosition();
    // Layout works in the plane only, so the depth written from outside is carried over.
    glm::vec3 want(anchorReference(parentRect()) + anchored_, lp.z);
    if (want != lp) transform().setLocalPosition(want);
    applied_ = want;
}

void RectTransform::syncSubtree() const {
    sync();
    for (SceneObject* child : object().children())
        if (auto* rt = child->getComponent<RectTransform>()) rt->syncSubtree();
}

void RectTransform::applySubtree() {
    apply();
    // The walk stops at a child without a RectTransform; elements below that one see an empty
    // parent rectangle and do not depend on the rectangles above.
    for (SceneObject* child : object().children())
        if (auto* rt = child->getComponent<RectTransform>()) rt->applySubtree();
}

void RectTransform::layoutSubtree() { applySubtree(); }

template <class F>
void RectTransform::changeRect(F&& change) {
    // Must come before the change: it measures outside moves against the old rectangles, and it
    // leaves apply()'s own sync() nothing to adopt, which would otherwise overwrite an anchored_
    // set by the change.
    syncSubtree();
    change();
    applySubtree();
}

glm::vec2 RectTransform::anchoredPosition() const {
    sync();
    return anchored_;
}

void RectTransform::setAnchorMin(glm::vec2 a) { setAnchors(a, anchorMax_); }
void RectTransform::setAnchorMax(glm::vec2 a) { setAnchors(anchorMin_, a); }
void RectTransform::setAnchors(glm::vec2 min, glm::vec2 max) {
    if (min == anchorMin_ && max == anchorMax_) return;
    changeRect([&] {
        anchorMin_ = min;
        anchorMax_ = max;
    });
}
void RectTransform::setPivot(glm::vec2 p) {
    if (p == pivot_) return;
    changeRect([&] { pivot_ = p; });
}
void RectTransform::setSizeDelta(glm::vec2 s) {
    if (s == sizeDelta_) return;
    changeRect([&] { sizeDelta_ = s; });
}
// No early return for an equal value here, since anchored_ may be stale until changeRect() has
// synced it.
void RectTransform::setAnchoredPosition(glm::vec2 p) { changeRect([&] { anchored_ = p; }); }

glm::vec2 RectTransform::offsetMin() const { return anchoredPosition() - sizeDelta_ * pivot_; }
glm::vec2 RectTransform::offsetMax() const { return anchoredPosition() + sizeDelta_ * (glm::vec2(1.0f) - pivot_); }

void RectTransform::setOffsets(glm::vec2 min, glm::vec2 max) {
    changeRect([&] {
        sizeDelta_ = max - min;
        // Uses the size set just above. Offsets (10, 10) and (-10, -10) with a centred pivot give
        // sizeDelta (-20, -20) and anchored (0, 0).
        anchored_ = min + sizeDelta_ * pivot_;
    });
}

glm::vec3 RectTransform::localPosition() const { return transform().localPosition(); }

void RectTransform::setLocalPosition(const glm::vec3& p) {
    // Children hang off this element's own rectangle, which does not move
    // relative to them, so only this element needs settling.
    if (p != transform().localPosition()) transform().setLocalPosition(p);
    // Forces the conversion even when p equals applied_, so anchored_ is measured against the
    // parent's present rectangle.
    synced_ = false;
    sync();
}

glm::vec3 RectTransform::localScale() const { return transform().localScale(); }
void RectTransform::setLocalScale(const glm::vec3& s) {
    if (s != transform().localScale()) transform().setLocalScale(s);
}

void RectTransform::setParent(SceneObject* parent, KeepWorld keep) {
    object().setParent(parent, keep);
    if (keep == KeepWorld::Yes) {
        synced_ = false;  // the new local position is the one to keep
        sync();
    }
    applySubtree();
}

std::array<glm::vec3, 4> RectTransform::worldCorners() const {
    UiRect r = rect();
    const glm::mat4& m = transform().localToWorld();
    auto at = [&](glm::vec2 p) { return glm::vec3(m * glm::vec4(p, 0.0f, 1.0f)); };
    return {at(r.min), at({r.max().x, r.min.y}), at(r.max()), at({r.min.x, r.max().y})};
}

bool RectTransform::containsWorldPoint(glm::vec2 world) const {
    // Undo the element's placement; a flat element seen head-on keeps z out of it.
    glm::mat4 inv = glm::inverse(transform().localToWorld());
    glm::vec4 local = inv * glm::vec4(world, 0.0f, 1.0f);
    glm::vec4 origin = inv * glm::vec4(world, 1.0f, 1.0f);
    // Project along the world z axis onto the element's plane z = 0.
    glm::vec3 dir = glm::vec3(origin) - glm::vec3(local);
    glm::vec3 p = glm::vec3(local);
    // Seen edge-on, the element's plane runs along the view direction and has no single crossing,
    // so the division is skipped.
    if (std::abs(dir.z) > 1e-6f) p -= dir * (p.z / dir.z);
    return rect().contains(glm::vec2(p));
}

}  // namespace korva
