#include "platform/gfx/LodGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "GfxTestSupport.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/DrawList.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/RenderSystem.h"

using namespace korva;
using korva::test::describe;
using korva::test::near;

namespace {

const glm::ivec4 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

glm::ivec4 texel(const Texture& t, int x, int y) {
    std::uint32_t p = t.pixel(x, y);
    return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
            static_cast<int>(p & 255)};
}

// A group of two 1 x 2 quads side by side: the left one green below, red
// above (its picture's rows), the right one plain blue.
struct Pair {
    SceneObject* group;
    MeshRenderer* left;
    MeshRenderer* right;
    LodGroup* lod;
};

Pair makePair(Scene& scene, const std::string& name = "pair") {
    SceneObject* group = scene.create(name);
    auto add = [&](const std::string& part, glm::vec3 at, MaterialPtr material) {
        SceneObject* o = scene.create(part, group);
        o->transform().setLocalPosition(at);
        auto* r = o->addComponent<MeshRenderer>();
        r->mesh = Mesh::quad({1, 2}, {0, 0});
        r->material = std::move(material);
        return r;
    };
    auto picture = Material::create("picture");
    picture->mainTexture = test::quadrantTexture(kGreen, kGreen, kRed, kRed);
    MeshRenderer* left = add("left", {0, 0, 0}, picture);
    MeshRenderer* right = add("right", {1, 0, 0}, Material::create("blue", {0, 0, 1, 1}));
    auto* lod = group->addComponent<LodGroup>();
    lod->longSideTexels = 8;
    return {group, left, right, lod};
}

class LodGroupTest : public ::testing::Test {
protected:
    void SetUp() override { Log::setSink(nullptr); }
    Engine engine{ClockMode::Virtual, {90, 160}};
    Scene& scene() { return engine.scene(); }
};

TEST_F(LodGroupTest, ComposesTheChildrenIntoOnePictureAsTheyLie) {
    Pair pair = makePair(scene());
    std::vector<MeshRenderer*> covered;
    const LodGroup::Proxy* proxy = pair.lod->proxy(covered);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(covered, (std::vector<MeshRenderer*>{pair.left, pair.right}));
    EXPECT_EQ(proxy->min, glm::vec2(0, 0));
    EXPECT_EQ(proxy->max, glm::vec2(2, 2));
    ASSERT_EQ(proxy->texels, glm::ivec2(8, 8));
    ASSERT_NE(proxy->texture, nullptr);
    // Left half: the picture's lower rows green, upper rows red; right half blue.
    for (auto [x, y, expected] : {std::tuple{1, 1, kGreen}, {2, 2, kGreen}, {1, 6, kRed}, {3, 7, kRed}, {5, 1, kBlue},
                                  {7, 6, kBlue}}) {
        glm::ivec4 got = texel(*proxy->texture, x, y);
        EXPECT_TRUE(near(got, expected, 1)) << x << "," << y << ": " << describe(got);
    }
    // The proxy quad spans the same rectangle, pictured corner to corner.
    EXPECT_EQ(proxy->mesh->boundsMin(), glm::vec3(0, 0, 0));
    EXPECT_EQ(proxy->mesh->boundsMax(), glm::vec3(2, 2, 0));
}

TEST_F(LodGroupTest, GroupsThatCannotBeComposedStayAsTheyAre) {
    const std::vector<std::pair<const char*, std::function<void(Pair&)>>> cases = {
        {"lit", [](Pair& p) { p.right->material = Material::create("lit", glm::vec4(1), Shading::Lit); }},
        {"transparent",
         [](Pair& p) { p.right->material = Material::create("glass", glm::vec4(1), Shading::UnlitTransparent); }},
        {"background",
         [](Pair& p) {
             auto m = Material::create("backdrop", {0, 0, 1, 1});
             m->renderQueue = Material::kBackgroundQueue;
             p.right->material = m;
         }},
        {"turned", [](Pair& p) { p.right->transform().rotate({0, 0, 1}, 30.0f); }},
        {"lifted", [](Pair& p) { p.right->transform().setLocalPosition({1, 0, 0.2f}); }},
        {"box", [](Pair& p) { p.right->mesh = Mesh::box(); }},
        {"gap",
         [](Pair& p) {
             p.right->transform().setLocalPosition({5, 0, 0});
             p.lod->longSideTexels = 64;
         }},
    };
    for (const auto& [name, spoil] : cases) {
        Pair pair = makePair(scene(), name);
        spoil(pair);
        std::vector<MeshRenderer*> covered;
        EXPECT_EQ(pair.lod->proxy(covered), nullptr) << name;
        EXPECT_TRUE(covered.empty()) << name;
    }
}

TEST_F(LodGroupTest, FollowsItsChildrenAndClonesShareOnePicture) {
    Pair pair = makePair(scene());
    std::vector<MeshRenderer*> covered;
    ASSERT_NE(pair.lod->proxy(covered), nullptr);

    // A new picture on the shared material reaches the proxy.
    pair.left->material->mainTexture->setPixels(1, 1, std::vector<std::uint8_t>{0, 255, 0, 255});
    covered.clear();
    const LodGroup::Proxy* proxy = pair.lod->proxy(covered);
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->texture, nullptr);
    EXPECT_TRUE(near(texel(*proxy->texture, 1, 6), kGreen, 1));

    // Without the right piece the group is all one colour: no picture, just
    // the colour, over the left piece alone.
    pair.right->setEnabled(false);
    covered.clear();
    proxy = pair.lod->proxy(covered);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(covered, std::vector<MeshRenderer*>{pair.left});
    EXPECT_EQ(proxy->max, glm::vec2(1, 2));
    EXPECT_EQ(proxy->texture, nullptr);
    EXPECT_EQ(proxy->color, glm::vec4(0, 1, 0, 1));
    pair.right->setEnabled(true);

    covered.clear();
    proxy = pair.lod->proxy(covered);
    ASSERT_NE(proxy, nullptr);
    SceneObject* copy = scene().instantiate(*pair.group);
    std::vector<MeshRenderer*> copyCovered;
    const LodGroup::Proxy* copyProxy = copy->getComponent<LodGroup>()->proxy(copyCovered);
    ASSERT_NE(copyProxy, nullptr);
    EXPECT_EQ(copyProxy, proxy);
    ASSERT_EQ(copyCovered.size(), 2u);
    EXPECT_NE(copyCovered[0], pair.left);
    EXPECT_EQ(&copyCovered[0]->object(), copy->child(0));
}

// The draw list shows a group as its proxy only while the proxy's picture
// is not magnified: at 8 texels a side, a 2 x 2 group spanning fewer than 8
// pixels each way.
TEST_F(LodGroupTest, FarGroupsDrawAsOneQuadNearOnesAsTheirParts) {
    RenderConfig config;
    config.renderer = RendererKind::Null;
    config.size = {90, 160};
    auto renderer = RenderSystem::create(config);
    ASSERT_NE(renderer, nullptr);
    engine.addSystem(renderer.get());
    SceneObject* eye = scene().create("eye");
    eye->addComponent<Camera>();
    Pair pair = makePair(scene());
    pair.group->transform().setLocalPosition({-1, -1, 5});
    engine.step();
    EXPECT_EQ(renderer->lastFrameStats().objectsDrawn, 2);
    pair.group->transform().setLocalPosition({-1, -1, 150});
    engine.step();
    EXPECT_EQ(renderer->lastFrameStats().objectsDrawn, 1);
    pair.lod->setEnabled(false);
    engine.step();
    EXPECT_EQ(renderer->lastFrameStats().objectsDrawn, 2);
    engine.removeSystem(renderer.get());
}

// Built in two steps (groups taken as the previous build found them, then
// checked), the list ends as one build would make it, whatever changed
// between frames; the background's batches are final after the first step.
TEST_F(LodGroupTest, ListBuiltInTwoStepsFollowsTheGroups) {
    SceneObject* eye = scene().create("eye");
    const Camera& camera = *eye->addComponent<Camera>();
    auto addQuad = [&](const char* name, glm::vec3 at, MaterialPtr m) {
        SceneObject* o = scene().create(name);
        o->transform().setLocalPosition(at);
        auto* r = o->addComponent<MeshRenderer>();
        r->mesh = Mesh::quad({1, 1});
        r->material = std::move(m);
        return o;
    };
    auto backdrop = Material::create("backdrop", {0.3f, 0.3f, 0.3f, 1});
    backdrop->renderQueue = Material::kBackgroundQueue;
    SceneObject* floor = addQuad("floor", {0, -1, 20}, backdrop);
    SceneObject* glass = addQuad("glass", {0, 1, 4}, Material::create("glass", {1, 1, 1, 0.5f}, Shading::UnlitTransparent));
    std::vector<Pair> pairs = {makePair(scene(), "A"), makePair(scene(), "B"), makePair(scene(), "C")};
    auto place = [&](int i, float z) { pairs[i].group->transform().setLocalPosition({-1, -1, z}); };
    constexpr float kNear = 5, kFar = 150;
    place(0, kFar), place(1, kFar), place(2, kNear);

    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<const SceneObject*> drawn;  // besides the floor and the glass
    };
    Pair &a = pairs[0], &b = pairs[1], &c = pairs[2];
    const std::vector<Step> steps = {
        {"first frame", [] {}, {a.group, b.group, &c.left->object(), &c.right->object()}},
        {"as before", [] {}, {a.group, b.group, &c.left->object(), &c.right->object()}},
        {"one comes near", [&] { place(0, kNear); },
         {&a.left->object(), &a.right->object(), b.group, &c.left->object(), &c.right->object()}},
        {"two go far", [&] { place(0, kFar), place(2, kFar); }, {a.group, b.group, c.group}},
        {"a group switched off", [&] { b.lod->setEnabled(false); },
         {a.group, &b.left->object(), &b.right->object(), c.group}},
        {"a piece switched off", [&] { a.right->setEnabled(false); },
         {a.group, &b.left->object(), &b.right->object(), c.group}},
        {"a group destroyed", [&] {
             c.group->destroy();
             scene().flushDestroyed();
         },
         {a.group, &b.left->object(), &b.right->object()}},
        {"as before again", [] {}, {a.group, &b.left->object(), &b.right->object()}},
    };
    DrawList list;
    const glm::ivec2 screen{90, 160};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        list.buildAsBefore(scene(), camera);
        ASSERT_FALSE(list.batches().empty());
        const DrawBatch background = list.batches().front();
        ASSERT_EQ(list.at(background, 0).model, &floor->transform().localToWorld());
        list.settleFarGroups(scene(), camera, screen);
        ASSERT_GE(list.batches().size(), 2u);
        EXPECT_EQ(list.batches().front().first, background.first);
        EXPECT_EQ(list.batches().front().count, background.count);
        EXPECT_EQ(list.at(list.batches().front(), 0).model, &floor->transform().localToWorld());
        EXPECT_EQ(list.at(list.batches().back(), 0).model, &glass->transform().localToWorld()) << "transparent last";
        std::vector<const glm::mat4*> got, want = {&floor->transform().localToWorld(), &glass->transform().localToWorld()};
        for (const DrawItem& item : list.items()) got.push_back(item.model);
        for (const SceneObject* o : step.drawn) want.push_back(&o->transform().localToWorld());
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// Far away, a patch of striped pieces looks the same drawn as proxies as
// drawn piece by piece: the picture is filtered either way. With many
// rasteriser threads (background first) the groups are checked after the
// background went out; the first frame finds them all changed, the next
// ones as before, and both must draw the same.
TEST_F(LodGroupTest, FarPatchLooksAsItsPartsWouldOnScreen) {
    test::useBuildShaderCache();
    SceneObject* eye = scene().create("eye");
    eye->transform().setLocalPosition({0, 3, 0});
    eye->transform().setLocalRotation(glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0)));
    eye->addComponent<Camera>()->backgroundColor = {0.2f, 0.2f, 0.2f, 1};
    auto stripes = Material::create("stripes");
    stripes->mainTexture = test::quadrantTexture({200, 120, 60, 255}, {90, 50, 20, 255}, {90, 50, 20, 255},
                                                 {200, 120, 60, 255});
    auto pale = Material::create("pale", {0.9f, 0.85f, 0.7f, 1});
    std::vector<LodGroup*> groups;
    for (int row = 0; row < 12; ++row)
        for (int col = 0; col < 8; ++col) {
            Pair pair = makePair(scene(), std::to_string(row) + "_" + std::to_string(col));
            pair.left->material = stripes;
            pair.right->material = pale;
            pair.lod->longSideTexels = 64;
            pair.group->transform().setLocal({col * 2.0f - 8.0f, 0, 30.0f + row * 2.0f},
                                             glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)), glm::vec3(1));
            groups.push_back(pair.lod);
        }
    test::RestoreThreads restore;
    auto shoot = [&](const char* threads, bool proxies, int& drawn) {
        setenv("LP_NUM_THREADS", threads, 1);
        for (LodGroup* g : groups) g->setEnabled(proxies);
        RenderConfig config;
        config.size = {90, 160};
        auto renderer = RenderSystem::create(config);
        EXPECT_NE(renderer, nullptr) << "headless GL did not start";
        if (!renderer) return PixelBuffer{};
        engine.addSystem(renderer.get());
        engine.step();
        auto first = renderer->readScreen();
        engine.step();
        auto shot = renderer->readScreen();
        drawn = renderer->lastFrameStats().objectsDrawn;
        engine.removeSystem(renderer.get());
        EXPECT_TRUE(first.has_value() && shot.has_value());
        if (!first || !shot) return PixelBuffer{};
        EXPECT_TRUE(first->rgba == shot->rgba) << threads << " threads: the second frame drew differently";
        return *shot;
    };
    int drawn = 0;
    const PixelBuffer composedManyThreads = shoot("16", true, drawn);
    EXPECT_EQ(drawn, 96) << "many rasteriser threads: one proxy a group";
    const PixelBuffer composed = shoot("2", true, drawn);
    ASSERT_EQ(drawn, 96) << "few rasteriser threads: one proxy a group";
    const PixelBuffer parts = shoot("2", false, drawn);
    ASSERT_EQ(drawn, 192);
    EXPECT_TRUE(composedManyThreads.rgba == composed.rgba) << "the drawing order changed the picture";

    // Where either frame shows the patch: the same mean colour, and as much
    // variation from pixel to pixel (the pieces' stripes across the view;
    // a picture filtered only as a square would blur them into one tone).
    glm::dvec3 sumComposed(0), sumParts(0), sqComposed(0), sqParts(0);
    int floorPixels = 0;
    for (int y = 0; y < parts.height; ++y)
        for (int x = 0; x < parts.width; ++x) {
            const glm::dvec3 a(test::pixelAt(composed, x, y)), b(test::pixelAt(parts, x, y));
            if (b == glm::dvec3(51) && a == b) continue;
            ++floorPixels;
            sumComposed += a, sumParts += b;
            sqComposed += a * a, sqParts += b * b;
        }
    ASSERT_GT(floorPixels, 300);
    const double n = floorPixels;
    for (int k = 0; k < 3; ++k) {
        const double meanComposed = sumComposed[k] / n, meanParts = sumParts[k] / n;
        const double spreadComposed = std::sqrt(sqComposed[k] / n - meanComposed * meanComposed);
        const double spreadParts = std::sqrt(sqParts[k] / n - meanParts * meanParts);
        EXPECT_NEAR(meanComposed, meanParts, 3.0) << "channel " << k;
        EXPECT_NEAR(spreadComposed, spreadParts, 0.25 * spreadParts) << "channel " << k;
    }
}

}  // namespace
