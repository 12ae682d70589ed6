#pragma once
#include <string_view>
#include <vector>

#include "EventSystem.h"
#include "GraphicRaycaster.h"
#include "platform/engine/Engine.h"
#include "platform/gfx/Overlay.h"

namespace korva {

class Button;

// The UI of the current scene, each frame: lays out its canvases, turns the
// input into UI events (in the engine's input phase, before the per-frame
// steps; add it to the engine after the Input system) and hands the render
// system the quads to draw (add it as an overlay source).
//
//   UiSystem ui;
//   engine.addSystem(&input); engine.addSystem(&ui);
//   renderSystem->addOverlaySource(&ui);
class UiSystem : public EngineSystem, public OverlaySource {
public:
    UiSystem();
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The UI system made last that is still alive, or null.
    static UiSystem* current();

    void beforeUpdate(Engine& engine) override;
    void sceneChanged(Engine& engine) override;
    void collectOverlay(std::vector<OverlayQuad>& out, glm::ivec2 screen) override;

    // Whether a finger or the mouse is over a UI element that takes raycasts.
    bool isPointerOverUiElement() const;
    bool isPointerOverUiElement(int pointerId) const;
    std::vector<RaycastResult> raycast(glm::vec2 screenPoint) const;

    EventSystem& events() { return events_; }

    // The first active button of the scene with a click listener of that
    // handler name ("Press_Hilfe"), for scripted runs; null if none.
    static Button* findButtonWithHandler(Scene& scene, std::string_view handlerName);

private:
    EventSystem events_;
};

}  // namespace korva
