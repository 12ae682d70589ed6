#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/ar/Engine.h"

namespace korva::ar {

// What --camera and its options asked for.
struct CameraConfig {
    std::string source;  // /dev/videoN, a video file or a picture file
    bool loop = false;   // a video starts again at its end
    bool realTime = false;  // the window plays a video at its own rate; headless takes one picture a frame
    double fovDegrees = 60.0;               // horizontal, when no calibration is given
    std::optional<std::string> calibrationFile;
    double markerSize = 0.20;  // side of the marker's black square, metres
};

// The AR engine over a real camera: the floor is found and tracked through
// one printed square marker lying on it (see MarkerTracker for the world it
// spans). Each frame takes the newest picture, finds the marker, sets the
// AR camera's pose from it (smoothed, see PoseFilter) and draws the picture
// behind the scene.
//
// Tracking: marker seen this frame: tracked / normal; unseen for up to
// kHoldSeconds after: extended-tracked / normal, the last pose held; longer:
// limited / not-observed; never seen since the start or a reset: no-pose /
// initialising. A source that cannot be opened reports CameraUnavailable at
// the first frame, one that stops delivering turns to limited /
// not-observed; both show "Kamera nicht verfügbar" over the picture.
//
// OpenCV stays behind this header (Impl).
class CameraEngine : public Engine {
public:
    static constexpr double kHoldSeconds = 1.0;
    static constexpr const char* kUnavailableText = "Kamera nicht verfügbar";
    static constexpr const char* kNoticeName = "Kamerahinweis";

    explicit CameraEngine(CameraConfig config);
    ~CameraEngine() override;

    // Opens the source and reads the calibration; an error text when either
    // fails (the engine then runs without pictures and says so on screen).
    std::optional<std::string> open();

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
    bool isEmulator() const override { return false; }

    // The camera's world pose the engine last set (smoothed), none before
    // the marker was first seen. For tests and tools.
    struct Pose {
        glm::dvec3 position;
        glm::dquat rotation;
    };
    std::optional<Pose> pose() const;
    // The same without smoothing: straight from this frame's marker.
    std::optional<Pose> measuredPose() const;
    bool markerSeen() const;  // in this frame's picture
    const CameraConfig& config() const { return config_; }

private:
    struct Impl;
    void updateTracking(double now);
    void showNotice(bool show);
    std::optional<HitTestResult> floorHit(korva::Engine& engine, glm::vec2 screenPoint) const;

    CameraConfig config_;
    std::unique_ptr<Impl> impl_;
    std::map<AnchorId, HitTestResult> anchors_;
    AnchorId nextAnchor_ = 1;
};

}  // namespace korva::ar
