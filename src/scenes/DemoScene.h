#pragma once

namespace korva {

class Scene;

// "Demo": a small scene that shows the renderer at work without any service:
// a perspective camera over a wooden floor, a checker board standing on it
// (with a collider, so presses can be tried), a few sprites and a line of UI
// text. It needs no network, no catalogue and no AR layer.
class DemoScene {
public:
    static constexpr const char* kName = "Demo";
    static constexpr const char* kPressedLog = "Demo: Schachbrett gedrückt";
    static constexpr const char* kTitle = "Korva – Böden zum Ausprobieren";
    static constexpr const char* kButtonHandler = "Press_Demo";
    static constexpr const char* kButtonLog = "Demo: Knopf gedrückt";

    static void build(Scene& scene);
};

}  // namespace korva
