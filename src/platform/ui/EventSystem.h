#pragma once
#include <map>
#include <optional>

#include <glm/glm.hpp>

#include "PointerHandler.h"
#include "platform/engine/Ref.h"

namespace korva {

class Component;
class Engine;
class Input;
class Scene;
class SceneObject;

enum class MouseMode {
    Pointer,    // the left button presses and clicks like a finger (when no finger is down)
    HoverOnly,  // the window already turns mouse presses into touches
};

// Turns the frame's touches (and the mouse) into UI events: press, release
// and click go to the handler that wants presses at or above the topmost
// element hit; once a pointer moves further than the drag threshold, the drag
// goes to the handler that wants drags, and that press gives no click. A
// click is a press and a release over the same handler.
class EventSystem {
public:
    MouseMode mouseMode = MouseMode::Pointer;

    void process(Engine& engine, Scene& scene);
    void reset();

    // Whether that pointer (a finger id or kMousePointerId) is over a UI
    // element that takes raycasts, by its current position.
    bool isPointerOverUiElement(Scene& scene, const Input& input, int pointerId) const;
    // Whether any finger, or the mouse once it has been used, is.
    bool isPointerOverUiElement(Scene& scene, const Input& input) const;
    // Pointers currently pressed down on a UI element.
    std::size_t activePointers() const { return pointers_.size(); }

    static float dragThreshold(glm::ivec2 screen);

private:
    struct Pointer {
        glm::vec2 pressPosition{0.0f};
        glm::vec2 position{0.0f};
        Ref<Component> press;
        Ref<Component> drag;
        bool dragging = false;
        bool clickable = true;
    };
    void began(Scene& scene, int id, glm::vec2 pos);
    void moved(int id, glm::vec2 pos, float threshold);
    void ended(Scene& scene, int id, glm::vec2 pos, bool canceled);
    void hover(Scene& scene, glm::vec2 pos);
    void wheel(Scene& scene, glm::vec2 pos, float delta);
    void processMouse(Engine& engine, Scene& scene, const Input& input, float threshold);

    std::map<int, Pointer> pointers_;
    Ref<Component> hovered_;
    std::optional<glm::vec2> lastMouse_;
    bool mouseUsed_ = false;
};

}  // namespace korva
