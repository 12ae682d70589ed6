#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "HitTestResult.h"
#include "TrackingStatus.h"
#include "platform/engine/Ref.h"

namespace korva {
class Engine;
class Scene;
class SceneObject;
}  // namespace korva

namespace korva::ar {

// Reported once when the AR engine has started; None means it is running.
enum class InitError { None, CameraUnavailable, TrackingUnavailable, Unsupported };
const char* initErrorName(InitError error);

using AnchorId = std::uint64_t;

// The AR tracking engine as the app uses it: where the device is, where the
// floor is, and anchors that keep content on the floor. Reached through
// Services::ar; the scene-side parts (PlaneFinder, ContentPositioning,
// Anchor, Session) are components that talk to it.
//
// The desktop build runs ar::Emulator, a virtual room. A phone backend
// implements the same interface over the phone's tracker:
//   - adoptCamera puts the camera feed behind the scene (a background quad
//     the feed texture is streamed into) and sets the camera's field of view
//     from the device's intrinsics;
//   - update pulls the newest tracker frame: the device pose onto the camera
//     object, status changes through reportStatus, anchor poses;
//   - automaticHitTest / interactiveHitTest ask the tracker's plane hit test
//     (screen centre / the tap) and keep only horizontal upward planes;
//   - createAnchor / anchorPose / releaseAnchor map onto the tracker's
//     anchors, whose poses it refines as it learns the room;
//   - resetDeviceTracking restarts the tracker session (anchors are lost).
// Everything else (plane finder, indicator, content positioning) lives in
// the shared components and needs no change.
//
// Main thread only.
class Engine {
public:
    virtual ~Engine() = default;

    // Makes a scene's camera object the AR camera: the engine drives its pose
    // and draws the real world (or the emulator's room) behind the content.
    // Adds a Session component to it that runs update() every frame.
    virtual void adoptCamera(Scene& scene, SceneObject& cameraObject) = 0;
    // The AR camera object of the current scene, or null.
    SceneObject* cameraObject() const { return camera_.get(); }

    // One tracker step; the Session component calls it once a frame, before
    // the plane finder looks for hits. Repeated calls within a frame do nothing.
    virtual void update(korva::Engine& engine) = 0;

    // A ray from the screen centre against the floor, when the floor is seen
    // in this frame.
    virtual std::optional<HitTestResult> automaticHitTest(korva::Engine& engine) = 0;
    // A ray through a screen point (pixels, origin bottom left), against the
    // floor; none when it meets no known floor.
    virtual std::optional<HitTestResult> interactiveHitTest(korva::Engine& engine, glm::vec2 screenPoint) = 0;

    // Anchors: a pose the engine keeps on the real world.
    virtual AnchorId createAnchor(const HitTestResult& pose) = 0;
    // None once released or lost (a tracking reset loses every anchor).
    virtual std::optional<HitTestResult> anchorPose(AnchorId id) const = 0;
    virtual void releaseAnchor(AnchorId id) = 0;

    virtual void resetDeviceTracking() = 0;
    virtual bool anchorsSupported() const = 0;
    virtual bool deviceTrackingEnabled() const = 0;
    virtual bool isEmulator() const = 0;

    TrackingState trackingState() const { return state_; }
    std::optional<InitError> initialisation() const { return init_; }

    // Listeners are tied to their owner's life token: once the owner (a
    // component) is gone they are dropped, never called. A new status
    // listener hears the current state at once, so a scene that starts while
    // tracking is already good does not wait for a change that never comes;
    // an initialisation listener hears the result at once when there is one.
    using StatusListener = std::function<void(const TrackingState&)>;
    using InitListener = std::function<void(InitError)>;
    void onStatusChanged(const LifeToken& owner, StatusListener listener);
    void onInitialised(const LifeToken& owner, InitListener listener);
    // Listeners held, of both kinds, counting those of gone owners that no
    // sweep has dropped yet: what the engine keeps in memory.
    std::size_t heldListenerCount() const { return statusListeners_.size() + initListeners_.size(); }

protected:
    // Changes the state and tells the listeners; the same state again is no change.
    void reportStatus(TrackingState state);
    void reportInitialised(InitError error);
    void setCameraObject(SceneObject* object);

private:
    template <class Fn>
    struct Listener {
        std::weak_ptr<bool> owner;
        Fn fn;
    };
    TrackingState state_;
    std::optional<InitError> init_;
    std::vector<Listener<StatusListener>> statusListeners_;
    std::vector<Listener<InitListener>> initListeners_;
    Ref<SceneObject> camera_;
};

}  // namespace korva::ar
