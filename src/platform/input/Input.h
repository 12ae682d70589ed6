#pragma once
#include <array>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Engine.h"

namespace korva {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0.0f};       // pixels, origin bottom left
    glm::vec2 deltaPosition{0.0f};  // since the last frame
};

// Touches, mouse and keys as the components see them in a frame. Raw events
// (from the window, the scenario runner or a test) are queued and applied at
// the start of the next frame's input phase, one phase change per finger and
// frame, so a press and release queued together span two frames as they do on
// a real screen.
class Input : public EngineSystem {
public:
    // Raw events
    void touchDown(int id, glm::vec2 pos);
    void touchMove(int id, glm::vec2 pos);
    void touchUp(int id, glm::vec2 pos);
    void mouseMove(glm::vec2 pos);
    void mouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
    void mouseWheel(float delta);
    void key(const std::string& name, bool down);  // "W", "Left", "Shift", ...

    // Frame state
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& getTouch(int index) const { return touches_.at(static_cast<std::size_t>(index)); }
    const std::vector<Touch>& touches() const { return touches_; }
    glm::vec2 mousePosition() const { return mouse_; }
    bool getMouseButton(int b) const { return b >= 0 && b < 3 && buttons_[b]; }
    bool getMouseButtonDown(int b) const { return b >= 0 && b < 3 && buttonsDown_[b]; }
    bool getMouseButtonUp(int b) const { return b >= 0 && b < 3 && buttonsUp_[b]; }
    float wheelDelta() const { return wheel_; }
    bool keyHeld(const std::string& name) const { return keys_.count(name) != 0; }
    bool keyPressed(const std::string& name) const { return keysDown_.count(name) != 0; }
    bool pendingEvents() const { return !queue_.empty(); }

    void beforeUpdate(Engine&) override;
    void sceneChanged(Engine&) override {}
    // Applies the queued events now (used by the input phase and by tests).
    void applyEvents();

private:
    enum class Kind { TouchDown, TouchMove, TouchUp, MouseMove, MouseButton, Wheel, Key };
    struct Event {
        Kind kind;
        int id = 0;
        glm::vec2 pos{0.0f};
        bool down = false;
        float amount = 0;
        std::string key;
    };
    Touch* findTouch(int id);
    std::deque<Event> queue_;
    std::vector<Touch> touches_;
    glm::vec2 mouse_{0.0f};
    std::array<bool, 3> buttons_{}, buttonsDown_{}, buttonsUp_{};
    float wheel_ = 0;
    std::set<std::string> keys_, keysDown_;
};

}  // namespace korva
