#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Engine.h"
#include "EmulatorRoom.h"

namespace korva {
class Input;
}

namespace korva::ar {

// The AR engine of the desktop and headless builds: a virtual room (see
// EmulatorRoom) seen by a device camera 1.4 m above the floor, looking down
// about 30 degrees. Tracking starts as no pose / initialising when the first
// scene uses it and becomes tracked / normal after kInitialisingSeconds of
// engine time; a tracking reset starts that again.
//
// In the window: WASD or the arrow keys walk, right-mouse drag looks around,
// "R" toggles relocalising, "F" hides or shows the floor. The left mouse
// button is one finger (the window's doing); with Shift held a second finger
// mirrors it about the screen centre (a two-finger twist), and the wheel
// spreads or closes two fingers about the centre (a pinch).
//
// Headless and in tests: command() takes the scenario runner's "ar" words,
// and the setters below do the same directly.
class Emulator : public Engine {
public:
    static constexpr double kInitialisingSeconds = 1.0;
    static constexpr float kWalkSpeed = 1.2f;    // metres a second
    static constexpr float kLookSpeed = 0.25f;   // degrees a pixel
    static constexpr int kTwistFinger = 1;
    static constexpr int kPinchFingers[2] = {8, 9};

    struct DevicePose {
        glm::vec3 position{0.0f, 1.4f, 0.0f};
        float yaw = 0.0f;     // degrees about +y; 0 looks along +z, 90 along +x
        float pitch = -30.0f;  // degrees; negative looks down
    };

    void adoptCamera(Scene& scene, SceneObject& cameraObject) override;
    void update(korva::Engine& engine) override;
    std::optional<HitTestResult> automaticHitTest(korva::Engine& engine) override;
    std::optional<HitTestResult> interactiveHitTest(korva::Engine& engine, glm::vec2 screenPoint) override;
    AnchorId createAnchor(const HitTestResult& pose) override;
    std::optional<HitTestResult> anchorPose(AnchorId id) const override;
    void releaseAnchor(AnchorId id) override;
    void resetDeviceTracking() override;
    bool anchorsSupported() const override { return true; }
    bool deviceTrackingEnabled() const override { return true; }
    bool isEmulator() const override { return true; }

    // Scripted tracking: holds until the next script line, key or reset
    // (the start-up timeline no longer applies).
    void setTracking(TrackingState state);
    void toggleRelocalising();
    void setFloorSeen(bool seen) { floorSeen_ = seen; }
    bool floorSeen() const { return floorSeen_; }
    void setDevicePose(const DevicePose& pose);
    const DevicePose& devicePose() const { return pose_; }
    std::size_t anchorCount() const { return anchors_.size(); }

    // "status STATUS DETAIL", "floor seen|lost", "camera X Y Z YAW PITCH";
    // an error text for anything else.
    std::optional<std::string> command(const std::vector<std::string>& words);

    static glm::quat rotationOf(const DevicePose& pose);

private:
    void start(double now);
    void applyDesktopControls(korva::Engine& engine, Input& input, float dt);
    void synthesiseTwist(Input& input, glm::vec2 centre);
    void synthesisePinch(Input& input, glm::vec2 centre);
    void placeCamera();
    bool floorKnown() const;
    std::optional<HitTestResult> floorHit(korva::Engine& engine, glm::vec2 screenPoint) const;

    DevicePose pose_;
    bool floorSeen_ = true;
    bool started_ = false;
    std::optional<double> trackedAt_;  // when the start-up timeline reaches tracked
    bool restartPending_ = false;      // a reset waits for the next update's time
    std::uint64_t lastFrame_ = ~0ull;
    std::map<AnchorId, HitTestResult> anchors_;
    AnchorId nextAnchor_ = 1;

    std::optional<glm::vec2> lastMouse_;
    bool twistDown_ = false;
    glm::vec2 twistAt_{0.0f};
    bool pinchDown_ = false;
    float pinchRadius_ = 0.0f;
    int pinchIdleFrames_ = 0;
};

}  // namespace korva::ar
