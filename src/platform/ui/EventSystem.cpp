/*
 * Tracks each pressed pointer from press to release and turns its movement into handler calls.
 * process() feeds the touches through began(), moved() and ended() first, then drops stale
 * fingers, then handles the mouse, which uses the same three steps under its own id. The press and
 * drag handlers are picked once, at the press, and stay fixed for that pointer; only hover, wheel
 * and the final click check cast a ray again.
 */
#include "EventSystem.h"

#include <algorithm>
#include <set>

#include "GraphicRaycaster.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"

namespace korva {
namespace {

enum class Want { Press, Drag, Scroll };

// Climbs from the object to the scene root and returns the first active handler with the wanted
// interest. Press and drag can therefore land on different objects: a button inside a draggable
// list takes the press, the list takes the drag.
Component* handlerAt(SceneObject* object, Want want) {
    for (SceneObject* o = object; o; o = o->parent())
        for (auto& c : o->components()) {
            auto* h = dynamic_cast<PointerHandler*>(c.get());
            if (!h || !c->isActiveAndEnabled()) continue;
            bool wanted = want == Want::Press ? h->wantsPress() : want == Want::Drag ? h->wantsDrag() : h->wantsScroll();
            if (wanted) return c.get();
        }
    return nullptr;
}

Component* topHandler(Scene& scene, glm::vec2 pos, Want want) {
    auto hits = GraphicRaycaster::raycast(scene, pos);
    // Only the frontmost hit counts. If nothing at or above it is interested, the event does not
    // fall through to elements behind it.
    return hits.empty() ? nullptr : handlerAt(hits.front().object, want);
}

PointerHandler* asHandler(const Ref<Component>& ref) { return dynamic_cast<PointerHandler*>(ref.get()); }

}  // namespace

float EventSystem::dragThreshold(glm::ivec2 screen) {
    // About a hundredth of the screen's height: a finger wobbles more than a mouse.
    return std::max(8.0f, 0.01f * static_cast<float>(screen.y));
}

void EventSystem::reset() {
    pointers_.clear();
    hovered_.reset();
}

void EventSystem::began(Scene& scene, int id, glm::vec2 pos) {
    auto hits = GraphicRaycaster::raycast(scene, pos);
    SceneObject* top = hits.empty() ? nullptr : hits.front().object;
    Pointer p;
    p.pressPosition = p.position = pos;
    p.press.reset(handlerAt(top, Want::Press));
    p.drag.reset(handlerAt(top, Want::Drag));
    pointers_[id] = p;
    if (PointerHandler* h = asHandler(p.press)) h->onPointerDown({id, pos, {}, pos});
}

void EventSystem::moved(int id, glm::vec2 pos, float threshold) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    Pointer& p = it->second;
    // The delta is taken before the stored position is overwritten. With a threshold of 19.2, a
    // press at x 100 and moves to 110 and then 125, onBeginDrag gets a delta of 15 and the onDrag
    // after it gets 25.
    PointerEvent e{id, pos, pos - p.position, p.pressPosition};
    p.position = pos;
    if (!p.dragging && glm::length(pos - p.pressPosition) > threshold) {
        p.clickable = false;  // a long drag is no click, wherever it ends
        if (PointerHandler* d = asHandler(p.drag)) {
            p.dragging = true;
            d->onBeginDrag(e);
            e.delta = pos - p.pressPosition;  // the part of the drag before the threshold counts too
        }
    }
    if (p.dragging)
        if (PointerHandler* d = asHandler(p.drag)) d->onDrag(e);
}

void EventSystem::ended(Scene& scene, int id, glm::vec2 pos, bool canceled) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // Copied and erased before any handler runs, so the pointer already counts as released inside
    // the callbacks and nothing here depends on the map entry afterwards.
    Pointer p = it->second;
    pointers_.erase(it);
    PointerEvent e{id, pos, pos - p.position, p.pressPosition};
    if (PointerHandler* h = asHandler(p.press)) h->onPointerUp(e);
    if (p.dragging)
        if (PointerHandler* d = asHandler(p.drag)) d->onEndDrag(e);
    // A cancelled pointer still gets its release and end of drag, but no click.
    if (canceled || !p.clickable || !p.press) return;
    // The ray is cast after onPointerUp and onEndDrag, so a change they make to the UI can still
    // prevent the click.
    if (topHandler(scene, pos, Want::Press) != p.press.get()) return;
    if (PointerHandler* h = asHandler(p.press)) h->onPointerClick(e);
}

void EventSystem::hover(Scene& scene, glm::vec2 pos) {
    Component* now = topHandler(scene, pos, Want::Press);
    // Enter and exit are sent only on a change, and only to handlers that want presses.
    if (now == hovered_.get()) return;
    PointerEvent e{kMousePointerId, pos, {}, pos};
    if (PointerHandler* old = asHandler(hovered_)) old->onPointerExit(e);
    hovered_.reset(now);
    if (PointerHandler* h = asHandler(hovered_)) h->onPointerEnter(e);
}

void EventSystem::wheel(Scene& scene, glm::vec2 pos, float delta) {
    if (auto* h = dynamic_cast<PointerHandler*>(topHandler(scene, pos, Want::Scroll))) h->onScroll(delta);
}

void EventSystem::processMouse(Engine&, Scene& scene, const Input& input, float threshold) {
    glm::vec2 pos = input.mousePosition();
    // The first frame has no earlier position to compare with, so a resting mouse does not count
    // as used. Once set, the flag stays set, even through reset().
    if (lastMouse_ && *lastMouse_ != pos) mouseUsed_ = true;
    if (input.getMouseButtonDown(0) || input.getMouseButton(0) || input.wheelDelta() != 0) mouseUsed_ = true;
    lastMouse_ = pos;
    if (!mouseUsed_) return;
    hover(scene, pos);
    if (input.wheelDelta() != 0) wheel(scene, pos, input.wheelDelta());
    // In HoverOnly mode the presses arrive as touches; taking them here too would press everything
    // twice.
    if (mouseMode != MouseMode::Pointer) return;
    bool fingers = input.touchCount() > 0;
    // While a finger is down no mouse press is begun, and the calls below then find no entry for
    // the mouse and return.
    if (input.getMouseButtonDown(0) && !fingers) began(scene, kMousePointerId, pos);
    if (input.getMouseButton(0)) moved(kMousePointerId, pos, threshold);
    if (input.getMouseButtonUp(0)) ended(scene, kMousePointerId, pos, false);
}

void EventSystem::process(Engine& engine, Scene& scene) {
    Input* input = engine.input();
    if (!input) return;
    float threshold = dragThreshold(engine.screenSize());
    std::set<int> seen;
    for (const Touch& t : input->touches()) {
        seen.insert(t.fingerId);
        switch (t.phase) {
            case TouchPhase::Began: began(scene, t.fingerId, t.position); break;
            case TouchPhase::Moved:
            // A resting finger goes through moved() as well, so a running drag keeps getting
            // onDrag, with a zero delta.
            case TouchPhase::Stationary: moved(t.fingerId, t.position, threshold); break;
            case TouchPhase::Ended: ended(scene, t.fingerId, t.position, false); break;
            case TouchPhase::Canceled: ended(scene, t.fingerId, t.position, true); break;
        }
    }
    // Fingers that vanished without an end (a scene switch in between, say).
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        // The mouse is exempt because its entry is driven by processMouse(), not by the touch
        // list.
        if (it->first != kMousePointerId && !seen.count(it->first)) {
            it = pointers_.erase(it);
        } else {
            ++it;
        }
    }
    processMouse(engine, scene, *input, threshold);
}

bool EventSystem::isPointerOverUiElement(Scene& scene, const Input& input, int pointerId) const {
    if (pointerId == kMousePointerId) return !GraphicRaycaster::raycast(scene, input.mousePosition()).empty();
    // A finger id that is not among the current touches gives false.
    for (const Touch& t : input.touches())
        if (t.fingerId == pointerId) return !GraphicRaycaster::raycast(scene, t.position).empty();
    return false;
}

bool EventSystem::isPointerOverUiElement(Scene& scene, const Input& input) const {
    for (const Touch& t : input.touches())
        if (!GraphicRaycaster::raycast(scene, t.position).empty()) return true;
    // An unused mouse is left out, since its reported position says nothing about where the user
    // points.
    return mouseUsed_ && isPointerOverUiElement(scene, input, kMousePointerId);
}

}  // namespace korva
