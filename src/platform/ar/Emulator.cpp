/*
 * Simulates an AR engine: a device pose kept here drives the scene camera, and hits are worked out
 * against the floor plane y = 0. Once a frame, update advances the tracking timeline, applies
 * keys, mouse and wheel, and then places the camera. The extra fingers of a twist or pinch are fed
 * back into Input as touches. Scripts change the same pose, floor flag and tracking state through
 * command. Anchors are stored poses that stay fixed until they are released or a reset clears
 * them.
 */
#include "Emulator.h"

#include <charconv>
#include <cmath>

#include "Session.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/input/Input.h"

namespace korva::ar {
namespace {

constexpr float kFloorMargin = 0.05f;
constexpr float kPinchStartRadius = 220.0f;
constexpr int kPinchReleaseFrames = 20;

// The whole word must be one finite number: "1.5m" leaves a character over, and "inf" parses but
// is refused.
std::optional<float> number(const std::string& word) {
    float v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// Tilts first, then turns about the vertical, so the horizon stays level at any yaw. The pitch is
// negated because a positive turn about x lowers +z: pitch -30 turns by +30 degrees and looks
// along (0, -0.5, 0.87).
glm::quat Emulator::rotationOf(const DevicePose& pose) {
    return glm::angleAxis(glm::radians(pose.yaw), glm::vec3(0, 1, 0)) *
           glm::angleAxis(glm::radians(-pose.pitch), glm::vec3(1, 0, 0));
}

void Emulator::adoptCamera(Scene& scene, SceneObject& cameraObject) {
    EmulatorRoom::build(scene);
    setCameraObject(&cameraObject);
    auto* camera = cameraObject.getComponent<Camera>();
    if (!camera) camera = cameraObject.addComponent<Camera>();
    camera->fieldOfView = 60.0f;
    camera->nearClip = 0.05f;
    camera->backgroundColor = {0.2f, 0.2f, 0.21f, 1.0f};
    if (!cameraObject.getComponent<Session>()) cameraObject.addComponent<Session>();
    placeCamera();
}

void Emulator::start(double now) {
    started_ = true;
    reportInitialised(InitError::None);
    // Only no pose / not observed enters the timeline, so another state set before the first
    // update is kept. Started at 5.0 s, it becomes tracked at 6.0 s.
    if (trackingState().status == TrackingStatus::NoPose && trackingState().detail == StatusDetail::NotObserved) {
        reportStatus({TrackingStatus::NoPose, StatusDetail::Initialising});
        trackedAt_ = now + kInitialisingSeconds;
    }
}

void Emulator::update(korva::Engine& engine) {
    std::uint64_t frame = engine.clock().frameCount();
    // Several calls in one frame count once; otherwise a key press would toggle twice and walking
    // would cover double the distance. lastFrame_ starts at the largest value so that frame 0 is
    // not skipped.
    if (frame == lastFrame_) return;
    lastFrame_ = frame;
    double now = engine.clock().time();
    if (!started_) start(now);
    if (restartPending_) {
        restartPending_ = false;
        trackedAt_ = now + kInitialisingSeconds;
    }
    if (trackedAt_ && now >= *trackedAt_) {
        trackedAt_.reset();
        reportStatus({TrackingStatus::Tracked, StatusDetail::Normal});
    }
    if (Input* input = engine.input()) applyDesktopControls(engine, *input, engine.clock().deltaTime());
    placeCamera();
}

void Emulator::placeCamera() {
    SceneObject* camera = cameraObject();
    if (!camera) return;
    camera->transform().setPosition(pose_.position);
    camera->transform().setRotation(rotationOf(pose_));
}

// Limited tracking still gives hits; only no pose or a hidden floor stops them.
bool Emulator::floorKnown() const { return floorSeen_ && trackingState().status != TrackingStatus::NoPose; }

std::optional<HitTestResult> Emulator::floorHit(korva::Engine& engine, glm::vec2 screenPoint) const {
    SceneObject* object = cameraObject();
    Camera* camera = object ? object->getComponent<Camera>() : nullptr;
    if (!camera || !floorKnown()) return std::nullopt;
    Ray ray = camera->screenPointToRay(screenPoint, engine.screenSize());
    // Level or rising rays never reach the floor ahead, and nearly level ones would divide by
    // almost zero.
    if (ray.direction.y >= -1e-4f) return std::nullopt;
    // Solves origin.y + t * direction.y = 0: from 1.4 m up, a unit direction falling by 0.5 gives
    // t = 2.8, about 2.42 m ahead.
    float t = -ray.origin.y / ray.direction.y;
    if (t <= 0.0f) return std::nullopt;
    glm::vec3 p = ray.at(t);
    glm::vec2 min = EmulatorRoom::kFloorMin + kFloorMargin, max = EmulatorRoom::kFloorMax - kFloorMargin;
    if (p.x < min.x || p.x > max.x || p.z < min.y || p.z > max.y) return std::nullopt;
    return HitTestResult{{p.x, 0.0f, p.z}, glm::quat(1, 0, 0, 0)};
}

std::optional<HitTestResult> Emulator::automaticHitTest(korva::Engine& engine) {
    return floorHit(engine, glm::vec2(engine.screenSize()) * 0.5f);
}

std::optional<HitTestResult> Emulator::interactiveHitTest(korva::Engine& engine, glm::vec2 screenPoint) {
    return floorHit(engine, screenPoint);
}

AnchorId Emulator::createAnchor(const HitTestResult& pose) {
    // Ids count up and go on after a reset, so an old id finds no pose instead of picking up a
    // newer anchor.
    AnchorId id = nextAnchor_++;
    anchors_[id] = pose;
    return id;
}

std::optional<HitTestResult> Emulator::anchorPose(AnchorId id) const {
    auto it = anchors_.find(id);
    if (it == anchors_.end()) return std::nullopt;
    return it->second;
}

void Emulator::releaseAnchor(AnchorId id) { anchors_.erase(id); }

void Emulator::resetDeviceTracking() {
    anchors_.clear();
    Log::info("AR-Emulator: Tracking wird neu gestartet");
    reportStatus({TrackingStatus::NoPose, StatusDetail::Initialising});
    // The timeline runs from the next update, which knows the time.
    trackedAt_.reset();
    restartPending_ = true;
}

void Emulator::setTracking(TrackingState state) {
    // Both are cancelled, or the timeline would later replace this state with tracked / normal.
    trackedAt_.reset();
    restartPending_ = false;
    reportStatus(state);
}

void Emulator::toggleRelocalising() {
    // Looks at the detail alone: from any other state the first call goes to relocalising and the
    // second to tracked / normal, not back to the earlier state.
    if (trackingState().detail == StatusDetail::Relocalising)
        setTracking({TrackingStatus::Tracked, StatusDetail::Normal});
    else
        setTracking({TrackingStatus::Limited, StatusDetail::Relocalising});
}

void Emulator::setDevicePose(const DevicePose& pose) {
    pose_ = pose;
    pose_.pitch = glm::clamp(pose_.pitch, -89.0f, 89.0f);
    placeCamera();
}

std::optional<std::string> Emulator::command(const std::vector<std::string>& words) {
    if (words.empty()) return "ar: status, floor or camera expected";
    const std::string& what = words[0];
    if (what == "status") {
        if (words.size() != 3) return "ar status: STATUS DETAIL expected";
        auto status = parseStatus(words[1]);
        if (!status) return "ar status: unknown status '" + words[1] + "' (no-pose limited detected tracked extended-tracked)";
        auto detail = parseDetail(words[2]);
        if (!detail)
            return "ar status: unknown detail '" + words[2] +
                   "' (normal not-observed unknown initialising relocalising excessive-motion insufficient-features "
                   "insufficient-light)";
        setTracking({*status, *detail});
        return std::nullopt;
    }
    if (what == "floor") {
        if (words.size() != 2 || (words[1] != "seen" && words[1] != "lost")) return "ar floor: seen or lost expected";
        setFloorSeen(words[1] == "seen");
        return std::nullopt;
    }
    if (what == "camera") {
        if (words.size() != 6) return "ar camera: X Y Z YAW PITCH expected";
        // All five are read before the pose is set, so a bad word leaves the camera where it was.
        float v[5];
        for (std::size_t i = 0; i < 5; ++i) {
            auto n = number(words[i + 1]);
            if (!n) return "ar camera: '" + words[i + 1] + "' is no number";
            v[i] = *n;
        }
        setDevicePose({{v[0], v[1], v[2]}, v[3], v[4]});
        return std::nullopt;
    }
    return "ar: unknown command '" + what + "' (status, floor, camera)";
}

void Emulator::applyDesktopControls(korva::Engine& engine, Input& input, float dt) {
    if (input.keyPressed("R")) toggleRelocalising();
    if (input.keyPressed("F")) floorSeen_ = !floorSeen_;

    glm::vec2 move{0.0f};
    if (input.keyHeld("W") || input.keyHeld("Up")) move.y += 1;
    if (input.keyHeld("S") || input.keyHeld("Down")) move.y -= 1;
    if (input.keyHeld("D") || input.keyHeld("Right")) move.x += 1;
    if (input.keyHeld("A") || input.keyHeld("Left")) move.x -= 1;
    if (move != glm::vec2(0.0f)) {
        float yaw = glm::radians(pose_.yaw);
        glm::vec3 forward{std::sin(yaw), 0, std::cos(yaw)}, right{std::cos(yaw), 0, -std::sin(yaw)};
        // Dividing by the length keeps diagonals at walking speed: W and D give (1, 1), length
        // 1.41, and still 0.12 m in 0.1 s. The test above keeps the length from being 0.
        glm::vec3 p = pose_.position + (forward * move.y + right * move.x) * (kWalkSpeed * dt / glm::length(move));
        glm::vec2 min = EmulatorRoom::kFloorMin + 0.2f, max = EmulatorRoom::kFloorMax - 0.2f;
        pose_.position = {glm::clamp(p.x, min.x, max.x), p.y, glm::clamp(p.z, min.y, max.y)};
    }

    glm::vec2 mouse = input.mousePosition();
    // The last position is stored every frame, button or not, so a drag starts without a jump; 40
    // pixels turn 10 degrees.
    if (input.getMouseButton(1) && lastMouse_) {
        glm::vec2 d = mouse - *lastMouse_;
        pose_.yaw += d.x * kLookSpeed;
        // Tighter than setDevicePose: a scripted pitch of 80 drops to 60 once the right button is
        // held.
        pose_.pitch = glm::clamp(pose_.pitch + d.y * kLookSpeed, -85.0f, 60.0f);
    }
    lastMouse_ = mouse;

    glm::vec2 centre = glm::vec2(engine.screenSize()) * 0.5f;
    synthesiseTwist(input, centre);
    synthesisePinch(input, centre);
}

// The second finger of a twist: finger 0 mirrored about the screen centre,
// so circling the mouse around the centre turns the pair.
void Emulator::synthesiseTwist(Input& input, glm::vec2 centre) {
    const Touch* first = nullptr;
    // A finger lifting this frame no longer counts, so the mirrored one goes up with it.
    for (const Touch& t : input.touches())
        if (t.fingerId == 0 && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) first = &t;
    bool want = first && input.keyHeld("Shift");
    if (!want) {
        if (twistDown_) input.touchUp(kTwistFinger, twistAt_);
        twistDown_ = false;
        return;
    }
    // With the centre at (500, 400), a finger at (600, 450) gives (400, 350).
    glm::vec2 at = 2.0f * centre - first->position;
    if (!twistDown_) input.touchDown(kTwistFinger, at);
    else if (at != twistAt_) input.touchMove(kTwistFinger, at);
    twistDown_ = true;
    twistAt_ = at;
}

// Two fingers on a horizontal line through the centre that the wheel spreads
// (up) or closes (down); lifted once the wheel has rested a moment.
void Emulator::synthesisePinch(Input& input, glm::vec2 centre) {
    float wheel = input.wheelDelta();
    auto place = [&](bool down) {
        glm::vec2 offset{pinchRadius_, 0.0f};
        for (int i = 0; i < 2; ++i) {
            glm::vec2 at = i == 0 ? centre + offset : centre - offset;
            down ? input.touchDown(kPinchFingers[i], at) : input.touchMove(kPinchFingers[i], at);
        }
    };
    if (wheel != 0.0f) {
        pinchIdleFrames_ = 0;
        // The first wheel movement only puts the fingers down at the start radius; spreading
        // begins with the next, so the gesture has a starting distance.
        if (!pinchDown_) {
            pinchRadius_ = kPinchStartRadius;
            place(true);
            pinchDown_ = true;
            return;
        }
        // One step up takes 220 to 242, one step down to 200; the lower limit keeps the fingers
        // apart.
        pinchRadius_ = glm::clamp(pinchRadius_ * std::pow(1.1f, wheel), 10.0f, 4000.0f);
        place(false);
        return;
    }
    // Wheel movement resets the count, so the fingers lift on the 20th quiet frame in a row, each
    // where it was last placed.
    if (pinchDown_ && ++pinchIdleFrames_ >= kPinchReleaseFrames) {
        glm::vec2 offset{pinchRadius_, 0.0f};
        input.touchUp(kPinchFingers[0], centre + offset);
        input.touchUp(kPinchFingers[1], centre - offset);
        pinchDown_ = false;
    }
}

}  // namespace korva::ar
