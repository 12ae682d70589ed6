#pragma once
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

class Camera;
class SceneObject;
class Transform;
class PlaneManager;
class GroundPlaneUI;

// Owns the floor patch root: anchors it, detaches and resets it, drags it
// along the floor with one finger, shows the move and rotate indicators,
// and moves the editor from DEFAULT to PLACE on the first frame after the
// patch was placed.
class ProductPlacement : public Component {
public:
    static constexpr const char* kFloorName = "Floor";
    static constexpr const char* kEmulatorFloorName = "Emulator Ground Plane";

    Ref<SceneObject> Default_Plane;
    Ref<SceneObject> HelperCube;
    Ref<SceneObject> TranslationIndicator;
    Ref<SceneObject> RotationIndicator;
    Ref<SceneObject> SceneController_04;  // "04_SceneController"
    // The patch's scale after placement and reset, on a phone and in the
    // emulator alike (the emulator's room is at true scale).
    float ProductSize = 0.65f;

    bool IsPlaced() const { return isPlaced_; }
    glm::vec3 ProductScale() const;
    const std::string& floorName() const { return mFloorName; }

    void Start() override;
    void Update() override;

    void PlaceProductAtAnchorFacingCamera(Transform& anchor);
    void PlaceProductAtAnchorAndSnapToMousePosition(Transform& anchor);
    void PlaceProductAtAnchor(Transform& anchor);
    void DetachProductFromAnchor();
    void Reset();
    void SnapProductToMousePosition();

    std::string typeName() const override { return "ProductPlacement"; }

private:
    void SetupFloor();
    bool isEmulator() const;
    bool dragging() const;
    bool controlSelected() const;
    void enterPlaceOnce();
    bool fingerDown() const;
    bool fingerBegan() const;

    bool isPlaced_ = false;
    glm::vec3 mOriginalChairScale{1.0f};
    std::string mFloorName = kFloorName;
    Ref<Camera> mMainCamera;
    Ref<PlaneManager> planeManager_;
    Ref<GroundPlaneUI> groundPlaneUI_;
    // The offset from the floor point under the finger to the patch's origin
    // when the drag took hold, so the patch follows the finger without
    // jumping its corner under it.
    std::optional<glm::vec3> grab_;
    // The finger (or mouse button) went down on the user interface: the drag
    // belongs to the control or panel until it lifts.
    bool heldByUi_ = false;
};

}  // namespace korva
