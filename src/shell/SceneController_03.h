#pragma once
#include <array>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace korva {

// Controller of the home menu "03_Home". The scene fills the references; a
// reference left empty (or whose object has gone) is skipped, never a crash.
class SceneController_03 : public Cloneable<SceneController_03> {
public:
    Ref<SceneObject> HinweisFeld;
    Ref<SceneObject> Marktfinden;
    Ref<SceneObject> _1;
    Ref<SceneObject> _2;
    Ref<SceneObject> _3;
    Ref<SceneObject> _4;
    Ref<SceneObject> _5;
    Ref<SceneObject> _6;
    Ref<SceneObject> _InfoLoadScene;

    // Hides the loading notice and shows the six menu elements.
    void Start() override;

    // Hides the menu and shows the loading notice, then switches to the
    // editor; the notice stays on screen while the editor loads, since the
    // switch only takes effect next frame.
    void Press_Boden_verlegen();
    void Press_Hilfe();
    void Press_Rechtliches();
    // Two handlers that differ only in the first letter and lead to
    // different scenes: the placeholder, and the start-up check again.
    void Press_Update();
    void press_Update();
    void Press_Heimwerkerblog();
    void press_AR_Icon();
    void press_HinweisFeld();
    void close_Hinweisfeld();
    void close_Marktfinden();

    std::string typeName() const override { return "SceneController_03"; }
    void remapReferences(const CloneMap& map) override;

private:
    std::array<Ref<SceneObject>*, 6> menu();
    static void setActive(const Ref<SceneObject>& object, bool active);
    void switchTo(const char* scene);
};

}  // namespace korva
