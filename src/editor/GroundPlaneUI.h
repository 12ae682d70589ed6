#pragma once
#include <glm/glm.hpp>

#include <string>

#include "platform/ar/TrackingStatus.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "shell/SettingsProvider.h"

namespace korva {

class SceneObject;
class PlaneManager;
class ProductPlacement;
class TouchHandler;

// The floor placement's view of the user interface: whether the pointer is
// on a button or toggle (so a tap there is the control's, not a placement),
// the editor mode's name in the mode label, and the German hint for what to
// do next, which is what a person reads.
class GroundPlaneUI : public Component {
public:
    Ref<SceneObject> Instructions;        // a Text
    Ref<SceneObject> SceneController_04;  // "04_SceneController"
    Ref<SceneObject> Anleitung;           // a Text, or a panel with one below it
    Ref<SceneObject> Hinweise;            // while shown, the hint steps aside
    Ref<SceneObject> Meldung;             // a passing note (photo saved): the hint waits for it

    // The hint for a stage: finding the floor, placing, moving, editing,
    // locked, tracking lost.
    static std::string anleitung(const ar::TrackingState& status, bool floorHit, bool placed,
                                 SettingsProvider::State mode);

    void Start() override;
    void LateUpdate() override;
    bool IsCanvasButtonPressed() const;
    // Whether the pointer is on any element that takes raycasts: a control
    // or a panel's background, such as a list being scrolled.
    bool IsPointerOverUi() const;

    // Where the pointer is: the first finger, else the mouse.
    static glm::vec2 pointerPosition(const Engine& engine);

    std::string typeName() const override { return "GroundPlaneUI"; }

private:
    Ref<PlaneManager> planeManager_;
    Ref<ProductPlacement> productPlacement_;
    Ref<TouchHandler> touchHandler_;
};

}  // namespace korva
