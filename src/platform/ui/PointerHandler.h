#pragma once
#include <glm/glm.hpp>

namespace korva {

inline constexpr int kMousePointerId = -1;

struct PointerEvent {
    int pointerId = 0;               // finger id, or kMousePointerId
    glm::vec2 position{0.0f};        // screen pixels from the bottom left
    glm::vec2 delta{0.0f};           // since the last event of this pointer
    glm::vec2 pressPosition{0.0f};
};

// What a UI component that reacts to pointers implements beside Component.
// The event system sends press, release and click to the nearest handler at
// or above the topmost element hit that wants presses, and drags to the
// nearest one that wants drags.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual bool wantsPress() const { return false; }
    virtual bool wantsDrag() const { return false; }
    virtual bool wantsScroll() const { return wantsDrag(); }

    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
    virtual void onPointerClick(const PointerEvent&) {}
    virtual void onPointerEnter(const PointerEvent&) {}
    virtual void onPointerExit(const PointerEvent&) {}
    virtual void onBeginDrag(const PointerEvent&) {}
    virtual void onDrag(const PointerEvent&) {}
    virtual void onEndDrag(const PointerEvent&) {}
    virtual void onScroll(float /*wheelDelta*/) {}
};

}  // namespace korva
