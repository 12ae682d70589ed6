/*
 * Drives the AR emulator through whole engine frames and checks what a scene sees of it: tracking
 * states, floor hits, anchors, and the text commands and desktop keys that steer it. The fixture
 * loads one scene whose PlaneFinder callbacks append to two vectors, so tests step frames and then
 * compare sizes or read the emulator's state. Tracking becomes Tracked about 60 frames after the
 * start, so tests that need floor hits step past that first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ar/Anchor.h"
#include "platform/ar/ContentPositioning.h"
#include "platform/ar/Emulator.h"
#include "platform/ar/PlaneFinder.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"

namespace korva::ar {
namespace {

// One scene with the emulator's camera, a plane finder that records its
// hits, and Input in the frame.
class EmulatorTest : public ::testing::Test {
protected:
    // The builder lambda sets finder and the camera, so both are usable only after the scene has
    // loaded. The step at the end already counts towards the start-up: a test begins with one
    // frame gone.
    void SetUp() override {
        engine.services().ar = &emulator;
        engine.setInput(&input);
        engine.addSystem(&input);
        engine.registerScene("AR", [this](Scene& s) {
            SceneObject* camera = s.create("AR Camera");
            emulator.adoptCamera(s, *camera);
            SceneObject* finderObject = s.create("PlaneFinder");
            finder = finderObject->addComponent<PlaneFinder>();
            finder->hitTestMode = HitTestMode::Automatic;
            finder->planeIndicator = PlaneFinder::createIndicator(s, *finderObject);
            finder->onAutomaticHitTest.push_back([this](const auto& hit) { automatic.push_back(hit); });
            finder->onInteractiveHitTest.push_back([this](const auto& hit) { interactive.push_back(hit); });
        });
        engine.loadScene("AR");
        engine.step();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step();
    }
    glm::vec2 centre() const { return glm::vec2(engine.screenSize()) * 0.5f; }

    korva::Engine engine;
    Input input;
    Emulator emulator;
    PlaneFinder* finder = nullptr;
    // Hits pile up over the whole test and are not cleared, so tests compare sizes before and
    // after a step.
    std::vector<std::optional<HitTestResult>> automatic, interactive;
};

TEST_F(EmulatorTest, TrackingStartsInitialisingAndIsTrackedAfterAboutASecond) {
    std::vector<TrackingState> heard;
    auto owner = std::make_shared<bool>(true);
    emulator.onStatusChanged(owner, [&](const TrackingState& s) { heard.push_back(s); });
    ASSERT_EQ(heard.size(), 1u) << "a new listener hears the current state";
    EXPECT_EQ(heard[0], (TrackingState{TrackingStatus::NoPose, StatusDetail::Initialising}));
    // With the step in SetUp this makes 56 frames, just short of a second at 60 frames a second;
    // the ten below bring it to 66.
    frames(55);
    EXPECT_EQ(emulator.trackingState().status, TrackingStatus::NoPose);
    frames(10);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], (TrackingState{TrackingStatus::Tracked, StatusDetail::Normal}));
    EXPECT_EQ(emulator.initialisation(), InitError::None);
}

TEST_F(EmulatorTest, AutomaticHitsArriveOnlyWhileTheFloorIsSeenWithAPose) {
    frames(5);
    EXPECT_TRUE(automatic.empty()) << "no hits while initialising";
    frames(70);
    ASSERT_FALSE(automatic.empty());
    // 1.4 m up, looking 30 degrees down: the centre ray meets the floor
    // 1.4 / tan 30 = 2.42 m ahead.
    const HitTestResult& hit = *automatic.back();
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.position.z, 1.4f / std::tan(glm::radians(30.0f)), 0.01f);
    EXPECT_NEAR(hit.position.x, 0.0f, 1e-4f);
    glm::vec3 indicator = finder->planeIndicator->transform().position();
    EXPECT_NEAR(indicator.z, hit.position.z, 1e-4f) << "the indicator follows the hit";

    // Tracking stays Tracked here, so it is the unseen floor alone that stops the hits.
    std::size_t before = automatic.size();
    emulator.setFloorSeen(false);
    frames(3);
    EXPECT_EQ(automatic.size(), before);
    emulator.setFloorSeen(true);
    // The last number is the pitch, positive upwards: at 20 degrees up the centre ray never comes
    // down to y = 0.
    emulator.setDevicePose({{0.0f, 1.4f, 0.0f}, 0.0f, 20.0f});
    frames(3);
    EXPECT_EQ(automatic.size(), before) << "looking up sees no floor";
}

TEST_F(EmulatorTest, TapsGiveInteractiveHitsOnTheFloorOnly) {
    frames(70);
    // Down and up both come before the next frame, so a tap shorter than a frame must still count,
    // and only once.
    input.touchDown(0, centre());
    input.touchUp(0, centre());
    frames(3);
    ASSERT_EQ(interactive.size(), 1u) << "one tap, one hit";
    EXPECT_TRUE(interactive[0].has_value());

    // The top of a portrait screen at this pitch looks at the back wall.
    glm::vec2 top{centre().x, static_cast<float>(engine.screenSize().y) - 5.0f};
    input.touchDown(0, top);
    input.touchUp(0, top);
    frames(3);
    EXPECT_EQ(interactive.size(), 1u);
}

TEST_F(EmulatorTest, TheRoomFloorIsTheNamedColliderTheDragRaysHit) {
    // Two frames in, tracking is still initialising: the collider is there without a pose, unlike
    // the finder's hits.
    frames(2);
    Camera* camera = emulator.cameraObject()->getComponent<Camera>();
    Ray ray = camera->screenPointToRay(centre(), engine.screenSize());
    auto hit = Physics::raycast(engine.scene(), ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Emulator Ground Plane");
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-4f);
}

TEST_F(EmulatorTest, AnchorsHoldContentUntilReleasedOrTrackingIsReset) {
    SceneObject* stageObject = engine.scene().create("Stage");
    auto* stage = stageObject->addComponent<Anchor>();
    auto* positioning = finder->object().addComponent<ContentPositioning>();
    positioning->anchorStage = stage;
    positioning->duplicateStage = false;
    HitTestResult at{{0.5f, 0.0f, 2.0f}, glm::quat(1, 0, 0, 0)};
    EXPECT_EQ(positioning->positionContentAtPlaneAnchor(at), stage);
    EXPECT_TRUE(stage->isAnchored());
    EXPECT_EQ(stageObject->transform().position(), at.position);
    // A move from outside lasts until the next frame, when the anchor's pose is put back.
    stageObject->transform().setPosition({9, 9, 9});
    frames(1);
    EXPECT_EQ(stageObject->transform().position(), at.position) << "an anchored object stays on its pose";

    // The reset drops the anchor and begins the start-up anew; 1 + 65 frames take it past the
    // second it needs.
    emulator.resetDeviceTracking();
    frames(1);
    EXPECT_FALSE(stage->isAnchored());
    EXPECT_EQ(emulator.trackingState(), (TrackingState{TrackingStatus::NoPose, StatusDetail::Initialising}));
    frames(65);
    EXPECT_EQ(emulator.trackingState(), (TrackingState{TrackingStatus::Tracked, StatusDetail::Normal}))
        << "a reset runs the start-up again";

    // An anchor lost to a reset can be set again, and unconfigure gives its entry in the emulator
    // back, hence the count of 0.
    stage->anchorAt(at);
    stage->unconfigure();
    EXPECT_FALSE(stage->isAnchored());
    EXPECT_EQ(emulator.anchorCount(), 0u);
}

TEST_F(EmulatorTest, DuplicatingPositioningAnchorsACopyAndLeavesTheTemplate) {
    SceneObject* stageObject = engine.scene().create("Stage");
    engine.scene().create("Inhalt", stageObject);
    auto* stage = stageObject->addComponent<Anchor>();
    auto* positioning = finder->object().addComponent<ContentPositioning>();
    // duplicateStage keeps its default here, so the stage serves as a template: the copy gets its
    // children and the anchor, and the stage stays unanchored.
    positioning->anchorStage = stage;
    Anchor* copy = positioning->positionContentAtPlaneAnchor({{1.0f, 0.0f, 1.0f}, glm::quat(1, 0, 0, 0)});
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, stage);
    EXPECT_TRUE(copy->isAnchored());
    EXPECT_FALSE(stage->isAnchored());
    EXPECT_NE(copy->object().findChild("Inhalt"), nullptr);
}

TEST_F(EmulatorTest, ListenersOfAGoneOwnerAreNeverCalled) {
    int calls = 0;
    {
        // The owner stands for the listener's lifetime: once this block lets go of it, the state
        // change below must not reach the lambda.
        auto owner = std::make_shared<bool>(true);
        emulator.onStatusChanged(owner, [&](const TrackingState&) { ++calls; });
        *owner = false;
    }
    emulator.setTracking({TrackingStatus::Limited, StatusDetail::Relocalising});
    EXPECT_EQ(calls, 1) << "only the call at subscription";
}

// ok means the command is accepted, that is, command() returns no error.
struct CommandCase {
    std::vector<std::string> words;
    bool ok;
};

TEST_F(EmulatorTest, CommandsSteerTheEmulatorAndRefuseBadWords) {
    const std::vector<CommandCase> cases{
        {{"status", "limited", "relocalising"}, true},
        {{"status", "extended-tracked", "normal"}, true},
        {{"status", "no-pose", "insufficient-light"}, true},
        {{"status", "tracked"}, false},
        {{"status", "tracking", "normal"}, false},
        {{"status", "tracked", "fine"}, false},
        {{"floor", "lost"}, true},
        {{"floor", "seen"}, true},
        {{"floor", "maybe"}, false},
        {{"camera", "0.5", "1.2", "-1", "90", "-45"}, true},
        {{"camera", "0", "1.4", "0", "east", "-30"}, false},
        {{"camera", "0", "1.4", "0"}, false},
        {{"fly"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        EXPECT_EQ(!emulator.command(c.words).has_value(), c.ok) << line;
    }
    emulator.command({"status", "limited", "relocalising"});
    EXPECT_EQ(emulator.trackingState(), (TrackingState{TrackingStatus::Limited, StatusDetail::Relocalising}));
    emulator.command({"floor", "lost"});
    EXPECT_FALSE(emulator.floorSeen());
    emulator.command({"camera", "0.5", "1.2", "-1", "90", "-45"});
    frames(1);
    // Yaw 90 and pitch -45 give forward (cos 45, -sin 45, 0) = (0.707, -0.707, 0).
    glm::vec3 forward = emulator.cameraObject()->transform().forward();
    EXPECT_NEAR(forward.x, std::cos(glm::radians(45.0f)), 1e-4f) << "yaw 90 looks along +x";
    EXPECT_NEAR(forward.y, -std::sin(glm::radians(45.0f)), 1e-4f);
    EXPECT_EQ(emulator.cameraObject()->transform().position(), glm::vec3(0.5f, 1.2f, -1.0f));
}

TEST_F(EmulatorTest, ScriptedTrackingIsNotOverriddenByTheStartUp) {
    emulator.setTracking({TrackingStatus::Limited, StatusDetail::Unknown});
    // 90 frames is well past the 60 or so at which the start-up would have reported Tracked.
    frames(90);
    EXPECT_EQ(emulator.trackingState(), (TrackingState{TrackingStatus::Limited, StatusDetail::Unknown}));
}

TEST_F(EmulatorTest, DesktopKeysWalkToggleRelocalisingAndHideTheFloor) {
    frames(70);
    glm::vec3 start = emulator.devicePose().position;
    input.key("W", true);
    // Yaw 0 faces +z, so 60 frames of W add one second of kWalkSpeed to z; the downward pitch
    // takes nothing off.
    frames(60);
    input.key("W", false);
    frames(1);
    EXPECT_NEAR(emulator.devicePose().position.z - start.z, Emulator::kWalkSpeed, 0.05f) << "a second of walking";

    // R toggles: the first press sets Relocalising, the second goes back to Tracked, which is why
    // the start-up has to be over first.
    input.key("R", true);
    input.key("R", false);
    frames(2);
    EXPECT_EQ(emulator.trackingState().detail, StatusDetail::Relocalising);
    input.key("R", true);
    input.key("R", false);
    frames(2);
    EXPECT_EQ(emulator.trackingState(), (TrackingState{TrackingStatus::Tracked, StatusDetail::Normal}));

    input.key("F", true);
    input.key("F", false);
    frames(2);
    EXPECT_FALSE(emulator.floorSeen());
}

TEST_F(EmulatorTest, ShiftWithTheLeftFingerAddsAMirroredSecondFinger) {
    frames(2);
    glm::vec2 at = centre() + glm::vec2(100.0f, 40.0f);
    input.key("Shift", true);
    input.touchDown(0, at);
    frames(3);
    ASSERT_EQ(input.touchCount(), 2);
    // The second finger is the first one reflected through the screen centre: an offset of (100,
    // 40) becomes (-100, -40).
    EXPECT_EQ(input.getTouch(1).position, 2.0f * centre() - at);
    input.key("Shift", false);
    frames(3);
    EXPECT_EQ(input.touchCount(), 1);
}

TEST_F(EmulatorTest, TheWheelPinchesTwoFingersAboutTheCentreAndLiftsThem) {
    frames(2);
    // The first notch puts the two fingers down, so the starting distance can only be measured
    // after it.
    input.mouseWheel(1.0f);
    frames(2);
    ASSERT_EQ(input.touchCount(), 2);
    float start = glm::length(input.getTouch(0).position - input.getTouch(1).position);
    input.mouseWheel(3.0f);
    frames(2);
    float spread = glm::length(input.getTouch(0).position - input.getTouch(1).position);
    // Each notch spreads the fingers by a factor of 1.1, so three give 1.1^3 = 1.331.
    EXPECT_NEAR(spread / start, std::pow(1.1f, 3.0f), 0.01f);
    frames(30);
    EXPECT_EQ(input.touchCount(), 0);
}

}  // namespace
}  // namespace korva::ar
