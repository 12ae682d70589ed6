#include "platform/physics/Physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/QuadCollider.h"

using namespace korva;

namespace {

enum class Shape { Box, Quad };

struct CastCase {
    std::string name;
    Shape shape;
    glm::vec3 position;
    glm::vec3 euler;  // degrees
    glm::vec3 scale;
    glm::vec3 center;  // quads use x, y
    glm::vec3 size;    // quads use x, y
    Ray ray;
    bool hit;
    float distance;  // when hit
};

const float kHalfDiagonal = std::sqrt(0.5f);
const glm::vec3 kDown30 = glm::normalize(glm::vec3(0.0f, -std::sin(glm::radians(30.0f)), std::cos(glm::radians(30.0f))));

const CastCase kCases[] = {
    {"box ahead", Shape::Box, {0, 0, 5}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, true, 4.5f},
    {"box with offset centre", Shape::Box, {0, 0, 5}, {0, 0, 0}, {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, true, 5.5f},
    {"box turned 45 degrees shows its edge", Shape::Box, {0, 0, 5}, {0, 45, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1},
     {{0, 0, 0}, {0, 0, 1}}, true, 5.0f - kHalfDiagonal},
    {"box stretched along the ray", Shape::Box, {0, 0, 10}, {0, 0, 0}, {1, 1, 4}, {0, 0, 0}, {1, 1, 1},
     {{0, 0, 0}, {0, 0, 1}}, true, 8.0f},
    {"box stretched sideways reaches an offset ray", Shape::Box, {0, 0, 5}, {0, 0, 0}, {4, 1, 1}, {0, 0, 0}, {1, 1, 1},
     {{1.5f, 0, 0}, {0, 0, 1}}, true, 4.5f},
    {"unstretched box misses that ray", Shape::Box, {0, 0, 5}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1},
     {{1.5f, 0, 0}, {0, 0, 1}}, false, 0},
    {"box behind the origin", Shape::Box, {0, 0, -5}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, false, 0},
    {"ray starting inside a box", Shape::Box, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, {{0, 0, 0}, {0, 0, 1}}, false, 0},
    {"flat floor box seen from 1.4 m looking down 30 degrees", Shape::Box, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0},
     {100, 0, 100}, {{0, 1.4f, 0}, kDown30}, true, 2.8f},
    {"unnormalised direction still gives world distance", Shape::Box, {0, 0, 5}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0},
     {1, 1, 1}, {{0, 0, 0}, {0, 0, 7}}, true, 4.5f},
    {"quad ahead", Shape::Quad, {0, 0, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 0}, {{0, 0, 0}, {0, 0, 1}}, true, 3.0f},
    {"quad from its back side", Shape::Quad, {0, 0, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 0}, {{0, 0, 6}, {0, 0, -1}}, true, 3.0f},
    {"quad laid flat, hit from above", Shape::Quad, {0, 0, 0}, {90, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 0},
     {{0.2f, 2, 0.2f}, {0, -1, 0}}, true, 2.0f},
    {"quad scaled wider reaches an offset ray", Shape::Quad, {0, 0, 3}, {0, 0, 0}, {2, 1, 1}, {0, 0, 0}, {1, 1, 0},
     {{0.9f, 0, 0}, {0, 0, 1}}, true, 3.0f},
    {"quad rectangle misses outside", Shape::Quad, {0, 0, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 0}, {{0.6f, 0, 0}, {0, 0, 1}}, false, 0},
    {"quad centre moves the rectangle", Shape::Quad, {0, 0, 3}, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {{1.4f, 0, 0}, {0, 0, 1}}, true, 3.0f},
    {"ray parallel to a quad", Shape::Quad, {0, 0, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 0}, {{0, 0, 3}, {1, 0, 0}}, false, 0},
    {"quad behind the origin", Shape::Quad, {0, 0, -3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 0}, {{0, 0, 0}, {0, 0, 1}}, false, 0},
    {"collapsed scale has nothing to hit", Shape::Box, {0, 0, 5}, {0, 0, 0}, {1, 0, 1}, {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}}, false, 0},
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { Log::setSink(nullptr); }

    Collider* add(Shape shape, const std::string& name, glm::vec3 position, glm::vec3 size = glm::vec3(1.0f),
                  SceneObject* parent = nullptr) {
        SceneObject* o = engine.scene().create(name, parent);
        o->transform().setLocalPosition(position);
        if (shape == Shape::Quad) {
            auto* q = o->addComponent<QuadCollider>();
            q->size = glm::vec2(size);
            return q;
        }
        auto* b = o->addComponent<BoxCollider>();
        b->size = size;
        return b;
    }

    Engine engine;
};

TEST_F(PhysicsTest, RaycastCases) {
    for (const CastCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine local;
        SceneObject* o = local.scene().create("target");
        o->transform().setLocal(c.position, glm::quat(glm::radians(c.euler)), c.scale);
        if (c.shape == Shape::Box) {
            auto* b = o->addComponent<BoxCollider>();
            b->center = c.center;
            b->size = c.size;
        } else {
            auto* q = o->addComponent<QuadCollider>();
            q->center = glm::vec2(c.center);
            q->size = glm::vec2(c.size);
        }
        std::optional<RaycastHit> hit = Physics::raycast(local.scene(), c.ray);
        ASSERT_EQ(hit.has_value(), c.hit);
        if (!hit) continue;
        EXPECT_EQ(hit->object, o);
        EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
        glm::vec3 expected = c.ray.origin + glm::normalize(c.ray.direction) * c.distance;
        EXPECT_NEAR(glm::length(hit->point - expected), 0.0f, 1e-4f);
    }
}

TEST_F(PhysicsTest, HonoursParentTransforms) {
    SceneObject* parent = engine.scene().create("parent");
    parent->transform().setLocal({0, 0, 10}, glm::quat(glm::radians(glm::vec3(0, 90, 0))), {1, 1, 3});
    // Local +x of the child runs along world -z after the parent's turn; the
    // parent's z stretch then lengthens what lies along world x.
    add(Shape::Box, "child", {0, 0, 0}, {1, 1, 1}, parent);
    std::optional<RaycastHit> hit = Physics::raycast(engine.scene(), {{0, 0, 0}, {0, 0, 1}});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 9.5f, 1e-4f);
    hit = Physics::raycast(engine.scene(), {{10, 0, 10}, {-1, 0, 0}});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 8.5f, 1e-4f);  // half of 3 units wide
}

TEST_F(PhysicsTest, NearestWinsWhateverTheCreationOrder) {
    Collider* far = add(Shape::Box, "far", {0, 0, 9});
    Collider* near = add(Shape::Quad, "near", {0, 0, 4});
    Collider* middle = add(Shape::Box, "middle", {0, 0, 6});
    Ray ray{{0, 0, 0}, {0, 0, 1}};
    std::optional<RaycastHit> hit = Physics::raycast(engine.scene(), ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, near);

    std::vector<RaycastHit> all = Physics::raycastAll(engine.scene(), ray);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider, near);
    EXPECT_EQ(all[1].collider, middle);
    EXPECT_EQ(all[2].collider, far);

    EXPECT_EQ(Physics::raycastAll(engine.scene(), ray, 5.6f).size(), 2u);
    EXPECT_FALSE(Physics::raycast(engine.scene(), ray, 3.9f));
}

TEST_F(PhysicsTest, InactiveOrDisabledCollidersAreNotHit) {
    Collider* front = add(Shape::Box, "front", {0, 0, 3});
    SceneObject* holder = engine.scene().create("holder");
    Collider* underHidden = add(Shape::Box, "underHidden", {0, 0, 4}, {1, 1, 1}, holder);
    Collider* back = add(Shape::Box, "back", {0, 0, 8});
    Ray ray{{0, 0, 0}, {0, 0, 1}};

    front->setEnabled(false);
    holder->setActive(false);
    std::optional<RaycastHit> hit = Physics::raycast(engine.scene(), ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, back);
    EXPECT_EQ(Physics::raycastAll(engine.scene(), ray).size(), 1u);

    holder->setActive(true);
    hit = Physics::raycast(engine.scene(), ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, underHidden);

    back->object().setActive(false);
    front->setEnabled(true);
    EXPECT_EQ(Physics::raycast(engine.scene(), ray)->collider, front);
}

TEST_F(PhysicsTest, ClonedCollidersKeepTheirShape) {
    SceneObject* original = engine.scene().create("original");
    auto* quad = original->addComponent<QuadCollider>();
    quad->center = {0.25f, 0};
    quad->size = {0.5f, 2};
    original->setActive(false);
    SceneObject* copy = engine.scene().instantiate(*original);
    copy->setActive(true);
    copy->transform().setLocalPosition({0, 0, 2});
    auto* cloned = copy->getComponent<QuadCollider>();
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, quad);
    EXPECT_TRUE(Physics::raycast(engine.scene(), {{0.4f, 0.9f, 0}, {0, 0, 1}}));
    EXPECT_FALSE(Physics::raycast(engine.scene(), {{-0.1f, 0, 0}, {0, 0, 1}}));
    EXPECT_EQ(cloned->worldCenter(), glm::vec3(0.25f, 0, 2));
}

}  // namespace
