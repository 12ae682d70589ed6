#include "ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace korva {
namespace {
constexpr float kStopSpeed = 1.0f;  // units a second below which coasting ends

// Lowest bottom edge among the shown elements below `o`, in the units of
// `toViewport`'s target; `lowest` stays untouched when none is shown.
void lowestShown(const SceneObject& o, const glm::mat4& toViewport, float& lowest, bool& found) {
    for (SceneObject* child : o.children()) {
        if (!child->activeInHierarchy()) continue;
        if (auto* rect = child->getComponent<RectTransform>()) {
            for (const glm::vec3& w : rect->worldCorners()) {
                float y = (toViewport * glm::vec4(w, 1.0f)).y;
                if (!found || y < lowest) lowest = y;
                found = true;
            }
        }
        lowestShown(*child, toViewport, lowest, found);
    }
}

float correction(float cMin, float cMax, float vMin, float vMax, bool fromTop) {
    if (cMax - cMin <= vMax - vMin) return fromTop ? vMax - cMax : vMin - cMin;
    if (cMax < vMax) return vMax - cMax;
    if (cMin > vMin) return vMin - cMin;
    return 0.0f;
}
}  // namespace

RectTransform* ScrollRect::viewportRect() {
    if (RectTransform* v = viewport.get()) return v;
    return &RectTransform::of(object());
}

std::pair<glm::vec2, glm::vec2> ScrollRect::contentBounds() {
    RectTransform* c = content.get();
    glm::mat4 toViewport = viewportRect()->transform().worldToLocal();
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (const glm::vec3& w : c->worldCorners()) {
        glm::vec2 p(toViewport * glm::vec4(w, 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Our grids grow their containers by more than a row takes, so the
    // container's own bottom can lie far below the last cell; scrolling to
    // it would leave an empty panel. What the content shows ends the
    // length (and a cell hanging out of a too short container stays
    // reachable).
    if (vertical) {
        float lowest = 0.0f;
        bool found = false;
        lowestShown(c->object(), toViewport, lowest, found);
        if (found) lo.y = std::min(lowest, hi.y);
    }
    return {lo, hi};
}

glm::vec2 ScrollRect::overshoot() {
    if (!content) return glm::vec2(0.0f);
    auto [lo, hi] = contentBounds();
    UiRect v = viewportRect()->rect();
    glm::vec2 fix(0.0f);
    if (horizontal) fix.x = correction(lo.x, hi.x, v.min.x, v.max().x, false);
    if (vertical) fix.y = correction(lo.y, hi.y, v.min.y, v.max().y, true);
    return fix;
}

void ScrollRect::moveContent(glm::vec2 viewportDelta) {
    RectTransform* c = content.get();
    if (!c || viewportDelta == glm::vec2(0.0f)) return;
    // The anchored position is in the units of the content's parent.
    SceneObject* parent = c->object().parent();
    glm::vec3 ratio = parent ? viewportRect()->transform().lossyScale() / parent->transform().lossyScale() : glm::vec3(1.0f);
    c->setAnchoredPosition(c->anchoredPosition() + viewportDelta * glm::vec2(ratio));
}

void ScrollRect::clamp() { moveContent(overshoot()); }

void ScrollRect::scrollBy(glm::vec2 delta) {
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    moveContent(delta);
    clamp();
}

float ScrollRect::verticalNormalizedPosition() {
    if (!content) return 1.0f;
    auto [lo, hi] = contentBounds();
    UiRect v = viewportRect()->rect();
    float range = (hi.y - lo.y) - v.size.y;
    if (range <= 0) return 1.0f;
    return std::clamp(1.0f - (hi.y - v.max().y) / range, 0.0f, 1.0f);
}

void ScrollRect::setVerticalNormalizedPosition(float value) {
    if (!content) return;
    auto [lo, hi] = contentBounds();
    UiRect v = viewportRect()->rect();
    float range = (hi.y - lo.y) - v.size.y;
    if (range <= 0) return;
    float wantTop = v.max().y + (1.0f - std::clamp(value, 0.0f, 1.0f)) * range;
    moveContent({0.0f, wantTop - hi.y});
}

void ScrollRect::onBeginDrag(const PointerEvent&) {
    dragging_ = true;
    velocity_ = glm::vec2(0.0f);
}

void ScrollRect::onDrag(const PointerEvent& e) {
    // Screen pixels to viewport units.
    glm::vec3 s = viewportRect()->transform().lossyScale();
    glm::vec2 delta = e.delta / glm::vec2(s.x == 0 ? 1 : s.x, s.y == 0 ? 1 : s.y);
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    moveContent(delta);
    clamp();
    float dt = Engine::hasCurrent() ? Engine::current().clock().deltaTime() : 0.0f;
    if (dt > 0) velocity_ = glm::mix(velocity_, delta / dt, 0.5f);
}

void ScrollRect::onEndDrag(const PointerEvent&) { dragging_ = false; }

void ScrollRect::onScroll(float wheelDelta) {
    velocity_ = glm::vec2(0.0f);
    scrollBy({0.0f, -wheelDelta * scrollSensitivity});
}

void ScrollRect::LateUpdate() {
    if (!content) return;
    float dt = engine().clock().deltaTime();
    if (!dragging_ && inertia && dt > 0 && glm::length(velocity_) > kStopSpeed) {
        moveContent(velocity_ * dt);
        velocity_ *= std::pow(decelerationRate, dt);
    } else if (!dragging_) {
        velocity_ = glm::vec2(0.0f);
    }
    glm::vec2 fix = overshoot();
    if (fix.x != 0) velocity_.x = 0;
    if (fix.y != 0) velocity_.y = 0;
    moveContent(fix);
}

void ScrollRect::remapReferences(const CloneMap& map) {
    map.remap(content);
    map.remap(viewport);
}

}  // namespace korva
