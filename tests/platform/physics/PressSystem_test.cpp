#include "platform/physics/PressSystem.h"

#include <gtest/gtest.h>

#include "platform/engine/Log.h"
#include "platform/gfx/Camera.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"

using namespace korva;

namespace {

struct PressCounter : Cloneable<PressCounter> {
    int presses = 0;
    void OnMouseDown() override { ++presses; }
};

class PressSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        engine.setInput(&input);
        engine.addSystem(&input);
        engine.addSystem(&press);
        SceneObject* cam = engine.scene().create("cam");
        cam->setTag("MainCamera");
        cam->transform().setLocalPosition({0, 0, -5});
        cam->addComponent<Camera>();
        front = target("front", {0, 0, 0});
        back = target("back", {0, 0, 4});
    }

    PressCounter* target(const std::string& name, glm::vec3 position) {
        SceneObject* o = engine.scene().create(name);
        o->transform().setLocalPosition(position);
        o->addComponent<BoxCollider>();
        return o->addComponent<PressCounter>();
    }

    glm::vec2 centre() const { return glm::vec2(engine.screenSize()) * 0.5f; }

    Engine engine{ClockMode::Virtual, {200, 400}};
    Input input;
    PressSystem press;
    PressCounter* front = nullptr;
    PressCounter* back = nullptr;
};

TEST_F(PressSystemTest, ATouchThatBeginsPressesTheNearestColliderOnce) {
    input.touchDown(0, centre());
    engine.step();
    EXPECT_EQ(front->presses, 1);
    EXPECT_EQ(back->presses, 0);

    // Held and moved over the collider: still the one press.
    input.touchMove(0, centre() + glm::vec2(2, 0));
    engine.step();
    engine.step();
    input.touchUp(0, centre());
    engine.step();
    EXPECT_EQ(front->presses, 1);

    input.touchDown(3, centre());
    engine.step();
    EXPECT_EQ(front->presses, 2);
}

TEST_F(PressSystemTest, MissesDisabledHandlersAndInactiveColliders) {
    input.touchDown(0, {5, 5});  // beside every collider
    engine.step();
    EXPECT_EQ(front->presses + back->presses, 0);
    input.touchUp(0, {5, 5});
    engine.step();

    // A disabled handler is skipped, but its collider still takes the press.
    front->setEnabled(false);
    input.touchDown(0, centre());
    engine.step();
    input.touchUp(0, centre());
    engine.step();
    EXPECT_EQ(front->presses, 0);
    EXPECT_EQ(back->presses, 0);

    // With the front collider's object inactive the ray reaches the back one.
    front->object().setActive(false);
    input.touchDown(0, centre());
    engine.step();
    EXPECT_EQ(back->presses, 1);
}

TEST_F(PressSystemTest, OnlyTheObjectCarryingTheColliderIsPressed) {
    SceneObject* child = engine.scene().create("child", &front->object());
    auto* childCounter = child->addComponent<PressCounter>();
    SceneObject* parentOfHit = engine.scene().create("holder");
    front->object().setParent(parentOfHit);
    auto* parentCounter = parentOfHit->addComponent<PressCounter>();
    input.touchDown(0, centre());
    engine.step();
    EXPECT_EQ(front->presses, 1);
    EXPECT_EQ(childCounter->presses, 0);
    EXPECT_EQ(parentCounter->presses, 0);
}

TEST_F(PressSystemTest, MouseButtonAloneIsNotASecondPress) {
    // The window sends the left button as both a button and finger 0.
    input.mouseMove(centre());
    input.mouseButton(0, true);
    input.touchDown(0, centre());
    engine.step();
    EXPECT_EQ(front->presses, 1);
    input.mouseButton(0, false);
    input.touchUp(0, centre());
    engine.step();
    input.mouseButton(0, true);  // a button without a finger presses nothing
    engine.step();
    EXPECT_EQ(front->presses, 1);
}

}  // namespace
