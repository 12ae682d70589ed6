#pragma once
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
    static constexpr float kEmulatorProductSize = 0.1f;

    Ref<SceneObject> Default_Plane;
    Ref<SceneObject> HelperCube;
    Ref<SceneObject> TranslationIndicator;
    Ref<SceneObject> RotationIndicator;
    Ref<SceneObject> SceneController_04;  // "04_SceneController"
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

    bool isPlaced_ = false;
    glm::vec3 mOriginalChairScale{1.0f};
    std::string mFloorName = kFloorName;
    Ref<Camera> mMainCamera;
    Ref<PlaneManager> planeManager_;
    Ref<GroundPlaneUI> groundPlaneUI_;
};

}  // namespace korva
