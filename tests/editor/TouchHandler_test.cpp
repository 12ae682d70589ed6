/*
 * Feeds fingers through the real Input into a hand-stepped engine and checks how TouchHandler
 * scales and turns an object, how it tells a single finger from a gesture, and how MoveByTouch
 * maps the screen to a position. Touch calls are followed by engine.step(), which delivers them
 * before a result is read. Table cases for pinch and twist reload the scene, so each starts from
 * the same object, and lift all fingers at the end. The finger count kept in TouchHandler is
 * static and is reset before each test of the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "editor/MoveByTouch.h"
#include "editor/TouchHandler.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/input/Input.h"

namespace korva::test {
namespace {

// A bare scene with a touch handler turning and scaling one object, fingers
// through the real Input.
class TouchHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, so a count left by an earlier test would otherwise make the first touch here
        // look like part of an old gesture.
        TouchHandler::sLastTouchCount = 0;
        engine.setInput(&input);
        engine.addSystem(&input);
        // The builder runs at loadScene, not here, so it picks up the startYaw a test sets before
        // calling start().
        engine.registerScene("Touch", [this](Scene& s) {
            target = s.create("Augmentation");
            target->transform().setLocalScale(glm::vec3(0.65f));
            target->transform().setLocalRotation(glm::angleAxis(glm::radians(startYaw), glm::vec3(0, 1, 0)));
            handler = s.create("TouchHandler")->addComponent<TouchHandler>();
            handler->AugmentationObject = target;
            handler->EnableRotation = true;
            handler->EnablePinchScaling = true;
        });
    }
    // Each call replaces target and handler with new objects and puts both switches back to true,
    // so tests change the switches after it.
    void start() {
        engine.loadScene("Touch");
        engine.step();
    }
    // Two fingers on a line through the centre at `angle` degrees, `distance` apart.
    void twoFingers(float angle, float distance, bool down) {
        // The fingers sit at opposite ends of the line: angle 0 and distance 200 give (640, 960)
        // and (440, 960). Their midpoint stays put, so the movement consists of spread and turn
        // alone.
        glm::vec2 c{540, 960};
        glm::vec2 half = 0.5f * distance * glm::vec2(std::cos(glm::radians(angle)), std::sin(glm::radians(angle)));
        if (down) {
            input.touchDown(0, c + half);
            input.touchDown(1, c - half);
        } else {
            input.touchMove(0, c + half);
            input.touchMove(1, c - half);
        }
        engine.step();
    }
    // Goes on until neither a finger nor a queued event is left, so the next case cannot inherit
    // half a gesture.
    void liftAll() {
        while (input.touchCount() > 0 || input.pendingEvents()) {
            for (const Touch& t : input.touches()) input.touchUp(t.fingerId, t.position);
            engine.step();
        }
    }
    float yaw() const { return TouchHandler::eulerYawFirst(target->transform().localRotation()).y; }

    Engine engine;
    Input input;
    float startYaw = 0.0f;
    SceneObject* target = nullptr;
    TouchHandler* handler = nullptr;
};

struct PinchCase {
    const char* name;
    float spread;  // end distance / start distance
    bool pinch;
    bool rotation;
    float scale;
};

TEST_F(TouchHandlerTest, PinchScalesFromTheStartScaleWithinPointOneAndTwo) {
    // The result is 0.65 times the spread, held between 0.1 and 2: ten times gives 6.5 and becomes
    // 2, a tenth gives 0.065 and becomes 0.1, and 1.5 gives 0.975. Scaling needs both switches, so
    // turning off either one leaves 0.65.
    const PinchCase cases[] = {
        {"ten times apart is clamped", 10.0f, true, true, 2.0f},
        {"a tenth is clamped", 0.1f, true, true, 0.1f},
        {"one and a half", 1.5f, true, true, 0.975f},
        {"a half", 0.5f, true, true, 0.325f},
        {"without pinch scaling", 3.0f, false, true, 0.65f},
        {"before placement (no rotation)", 3.0f, true, false, 0.65f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        handler->EnablePinchScaling = c.pinch;
        handler->EnableRotation = c.rotation;
        twoFingers(0.0f, 200.0f, true);
        // The angle stays at 0, so no twist mixes with the pinch.
        twoFingers(0.0f, 200.0f * c.spread, false);
        EXPECT_NEAR(target->transform().localScale().x, c.scale, 1e-4f);
        EXPECT_NEAR(target->transform().localScale().z, c.scale, 1e-4f);
        liftAll();
    }
}

struct TwistCase {
    float startYaw;
    float fingerTurn;
    float expectedYaw;
};

// The patch usually faces the user, half a turn from the world's forward;
// the turn must go the same way whatever way it faced.
TEST_F(TouchHandlerTest, TwistTurnsThreeTimesTheFingersTurnTheOtherWayAboutTheVertical) {
    // The expected yaw is the start minus three times the turn, in degrees: 180 - 30 = 150, and 90
    // + 60 = 150 for a turn of -20.
    const TwistCase cases[] = {
        {0.0f, 10.0f, -30.0f},   {180.0f, 10.0f, 150.0f}, {-135.0f, 10.0f, -165.0f},
        {90.0f, -20.0f, 150.0f}, {30.0f, 0.0f, 30.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.startYaw) + ", turn " + std::to_string(c.fingerTurn));
        startYaw = c.startYaw;
        start();
        twoFingers(20.0f, 300.0f, true);
        twoFingers(20.0f + c.fingerTurn, 300.0f, false);
        // Yaw repeats every 360 degrees; the remainder makes -210 and 150 count as equal.
        float d = std::remainder(yaw() - c.expectedYaw, 360.0f);
        EXPECT_NEAR(d, 0.0f, 0.05f) << "yaw " << yaw();
        glm::vec3 up = target->transform().localRotation() * glm::vec3(0, 1, 0);
        EXPECT_NEAR(up.y, 1.0f, 1e-4f) << "stays level";
        liftAll();
    }
}

TEST_F(TouchHandlerTest, NoTurnBeforePlacement) {
    startYaw = 45.0f;
    start();
    handler->EnableRotation = false;
    twoFingers(0.0f, 300.0f, true);
    twoFingers(40.0f, 300.0f, false);
    EXPECT_NEAR(yaw(), 45.0f, 1e-3f);
}

// With a start distance of 0 there is no ratio to scale by, so the later spread to 300 must be
// ignored rather than divided by zero.
TEST_F(TouchHandlerTest, TwoFingersDownOnOnePointLeaveTheScaleAlone) {
    start();
    twoFingers(0.0f, 0.0f, true);
    twoFingers(0.0f, 300.0f, false);
    EXPECT_FLOAT_EQ(target->transform().localScale().x, 0.65f);
}

TEST_F(TouchHandlerTest, AFingerLeftFromATwoFingerGestureIsNoSingleFingerUntilAllAreLifted) {
    start();
    input.touchDown(0, {300, 300});
    engine.step();
    input.touchMove(0, {320, 300});
    engine.step();
    EXPECT_TRUE(TouchHandler::sIsSingleFingerDragging());

    input.touchDown(1, {600, 600});
    engine.step();
    EXPECT_FALSE(TouchHandler::sIsSingleFingerDragging());
    input.touchUp(1, {600, 600});
    engine.step();
    // The first step takes in the lifted finger; this one gives a frame in which the remaining
    // finger simply rests.
    engine.step();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_FALSE(TouchHandler::sIsSingleFingerStationary()) << "resting, but left over from the gesture";
    input.touchMove(0, {340, 300});
    engine.step();
    EXPECT_FALSE(TouchHandler::sIsSingleFingerDragging());

    liftAll();
    EXPECT_FALSE(TouchHandler::sIsSingleFingerDragging());  // the state is read with no finger down
    // The same finger id counts again once the gesture is over. One step brings it down, the
    // second makes it stationary.
    input.touchDown(0, {300, 300});
    engine.step();
    engine.step();
    EXPECT_TRUE(TouchHandler::sIsSingleFingerStationary());
}

// Finger 3 is alone on the screen and at rest, so a check on the number of fingers alone would
// accept it.
TEST_F(TouchHandlerTest, OnlyFingerZeroCountsAsTheSingleFinger) {
    start();
    input.touchDown(3, {300, 300});
    engine.step();
    engine.step();
    EXPECT_FALSE(TouchHandler::sIsSingleFingerStationary());
}

TEST_F(TouchHandlerTest, SixFingersSwitchPinchScalingOnFiveOffOthersLeaveIt) {
    start();
    handler->EnablePinchScaling = false;
    // Puts all n fingers down within one frame and reads the switch before lifting them, so the
    // result belongs to exactly n fingers.
    auto fingers = [&](int n) {
        for (int i = 0; i < n; ++i) input.touchDown(i, {100.0f + 50.0f * static_cast<float>(i), 500});
        engine.step();
        bool on = handler->EnablePinchScaling;
        liftAll();
        return on;
    };
    // The order matters because the switch carries over: four fingers must keep the initial false,
    // and three must keep the true left by seven.
    EXPECT_FALSE(fingers(4));
    EXPECT_TRUE(fingers(6));
    EXPECT_TRUE(fingers(7));
    EXPECT_TRUE(fingers(3));
    EXPECT_FALSE(fingers(5));
}

struct MoveCase {
    glm::vec2 touch;
    glm::vec2 position;
};

// For a 1000 by 2000 screen, x is (500 - touch x) / 500 and y is (touch y - 1000) / 1000, so (750,
// 500) lands on (-0.5, -0.5).
TEST(MoveByTouchTest, AMovingFingerMapsTheScreenOntoMinusOneToOneMirroredLeftToRight) {
    Engine engine(ClockMode::Virtual, {1000, 2000});
    Input input;
    engine.setInput(&input);
    engine.addSystem(&input);
    MoveByTouch* mover = nullptr;
    engine.registerScene("Move", [&](Scene& s) { mover = s.create("Mover")->addComponent<MoveByTouch>(); });
    engine.loadScene("Move");
    engine.step();
    // These fields hold half the screen size, the divisors of the mapping.
    EXPECT_EQ(mover->width, 500.0f);
    EXPECT_EQ(mover->height, 1000.0f);

    input.touchDown(0, {500, 1000});
    engine.step();
    const MoveCase cases[] = {
        {{0, 0}, {1, -1}}, {{1000, 2000}, {-1, 1}}, {{500, 1000}, {0, 0}}, {{750, 500}, {-0.5f, -0.5f}},
    };
    for (const auto& c : cases) {
        // Each case differs from the position before it, so the finger really moves; the first
        // touch-down is in the middle for that reason.
        input.touchMove(0, c.touch);
        engine.step();
        glm::vec3 p = mover->object().transform().position();
        EXPECT_NEAR(p.x, c.position.x, 1e-5f) << c.touch.x << "," << c.touch.y;
        EXPECT_NEAR(p.y, c.position.y, 1e-5f) << c.touch.x << "," << c.touch.y;
    }
    engine.step();  // resting: no move
    // Placed only after a resting frame, since the frame of the last move would overwrite it. The
    // value lies outside the mapped range, so a stray update would be noticed.
    mover->object().transform().setPosition({7, 7, 7});
    engine.step();
    EXPECT_EQ(mover->object().transform().position(), glm::vec3(7, 7, 7));
}

}  // namespace
}  // namespace korva::test
