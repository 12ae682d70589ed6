/*
 * Runs the null render backend through ordinary engine frames and checks what it reports:
 * background-coloured pictures, draw statistics and post-render callbacks. The fixture owns both
 * the engine and the renderer. A test fills the scene through the camera helper, calls
 * engine.step() for one frame, and only then reads readScreen, readTarget or lastFrameStats, which
 * describe the frame just run. The order of camera callbacks is collected in one vector that every
 * camera's log component points to.
 */
#include "platform/gfx/NullRenderer.h"

#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/SpriteRenderer.h"

using namespace korva;

namespace {

struct PostRenderLog : Cloneable<PostRenderLog> {
    // Points at the fixture's vector and has to be set before the first frame, because
    // OnPostRender uses it without a null check.
    std::vector<std::string>* calls = nullptr;
    void OnPostRender() override { calls->push_back(object().name()); }
};

struct CountingSource : OverlaySource {
    int quads = 0;
    glm::ivec2 seenScreen{0};
    void collectOverlay(std::vector<OverlayQuad>& out, glm::ivec2 screen) override {
        seenScreen = screen;
        // Grows the list instead of replacing it, so quads already in it survive. The new entries
        // are default-made, since only their number is checked.
        out.resize(out.size() + static_cast<std::size_t>(quads));
    }
};

class NullRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        RenderConfig config;
        config.renderer = RendererKind::Null;
        config.size = {30, 20};
        renderer = RenderSystem::create(config);
        // A fatal failure in SetUp keeps the test body from running, so no test meets a null
        // renderer.
        ASSERT_NE(renderer, nullptr);
        // The engine gets a plain pointer; ownership stays with the fixture's unique_ptr.
        engine.addSystem(renderer.get());
    }
    Camera* camera(const std::string& name, int depth, glm::vec4 background) {
        SceneObject* o = engine.scene().create(name);
        o->transform().setLocalPosition({0, 0, -5});
        auto* c = o->addComponent<Camera>();
        c->depth = depth;
        c->backgroundColor = background;
        o->addComponent<PostRenderLog>()->calls = &postRenders;
        return c;
    }

    Engine engine{ClockMode::Virtual, {30, 20}};
    std::unique_ptr<RenderSystem> renderer;
    std::vector<std::string> postRenders;
};

TEST_F(NullRendererTest, ScreenIsTheFirstScreenCamerasBackgroundAtTheEngineSize) {
    // Created in the opposite order to their depths, so the result must come from depth (-2 before
    // 4) and not from creation order.
    camera("late", 4, {0, 0, 1, 1});
    camera("early", -2, {1, 0.5f, 0, 1});
    // Differs from the 30 x 20 given to the renderer's config, which shows that the picture
    // follows the engine's current size.
    engine.setScreenSize({12, 7});
    engine.step();
    auto shot = renderer->readScreen();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 12);
    EXPECT_EQ(shot->height, 7);
    ASSERT_EQ(shot->rgba.size(), 12u * 7u * 4u);
    // The four corners stand for the whole picture. Green 0.5 becomes 0.5 * 255 = 127.5, rounded
    // up to 128.
    for (int y : {0, 6})
        for (int x : {0, 11})
            EXPECT_EQ(test::pixelAt(*shot, x, y), glm::ivec4(255, 128, 0, 255));
    EXPECT_EQ(postRenders, (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(renderer->kind(), RendererKind::Null);
}

TEST_F(NullRendererTest, TargetsCountsAndOverlaysWithoutPixels) {
    Camera* screenCam = camera("screen", 0, {0, 1, 0, 1});
    Camera* shotCam = camera("shot", 1, {0, 0, 1, 1});
    auto target = RenderTarget::create(5, 4);
    shotCam->targetTexture = target;
    auto material = Material::create("plank");
    MeshPtr mesh = Mesh::quad();
    for (int i = 0; i < 12; ++i) {
        auto* r = engine.scene().create("q")->addComponent<MeshRenderer>();
        r->mesh = mesh;
        r->material = material;
    }
    SceneObject* hidden = engine.scene().create("hidden");
    hidden->addComponent<MeshRenderer>()->mesh = mesh;  // no material: nothing to draw
    auto* sprite = engine.scene().create("sprite")->addComponent<SpriteRenderer>();
    sprite->sprite = Sprite::create(test::solidTexture(4, 4, {255, 0, 0, 255}), {0, 0, 4, 4}, {0, 0}, 100);
    CountingSource source;
    source.quads = 3;
    renderer->addOverlaySource(&source);
    renderer->addOverlaySource(&source);  // once is enough

    engine.step();
    RenderSystem::Stats s = renderer->lastFrameStats();
    EXPECT_EQ(s.cameras, 2);
    EXPECT_EQ(s.objectsDrawn, 2 * 13);  // 12 quads and the sprite, each camera
    EXPECT_EQ(s.drawCalls, 2 * 2);      // one batch of quads, one sprite batch
    // Three, not six: neither the second registration nor the second camera multiplies the
    // overlay.
    EXPECT_EQ(s.overlayQuads, 3);
    EXPECT_EQ(source.seenScreen, glm::ivec2(30, 20));

    auto picture = renderer->readTarget(*target);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 5);
    EXPECT_EQ(picture->height, 4);
    EXPECT_EQ(test::pixelAt(*picture, 4, 3), glm::ivec4(0, 0, 255, 255));
    EXPECT_EQ(test::pixelAt(*renderer->readScreen(), 0, 0), glm::ivec4(0, 255, 0, 255));
    // No camera ever rendered into this target, so there is no picture to give back.
    EXPECT_FALSE(renderer->readTarget(*RenderTarget::create(2, 2)));

    // Layer masks, disabled cameras and removed sources count as in GL.
    screenCam->cullingMask = 0;
    shotCam->setEnabled(false);
    renderer->removeOverlaySource(&source);
    // The log grows from frame to frame; without clearing it the first frame's names would still
    // be in it.
    postRenders.clear();
    engine.step();
    s = renderer->lastFrameStats();
    // A camera whose mask hides everything still counts and still gets its callback, while a
    // disabled one gets neither.
    EXPECT_EQ(s.cameras, 1);
    EXPECT_EQ(s.objectsDrawn, 0);
    EXPECT_EQ(s.overlayQuads, 0);
    EXPECT_EQ(postRenders, (std::vector<std::string>{"screen"}));
}

TEST_F(NullRendererTest, BatchesMatchWhatTheGlBackendDraws) {
    // Same mesh and texture batch together even across materials; other
    // shading, a second mesh or transparency split them.
    MeshPtr mesh = Mesh::quad();
    auto tex = test::solidTexture(2, 2, {9, 9, 9, 255});
    auto a = Material::create("a", {1, 0, 0, 1});
    auto b = Material::create("b", {0, 1, 0, 1});
    a->mainTexture = b->mainTexture = tex;
    auto lit = Material::create("lit", {1, 1, 1, 1}, Shading::Lit);
    auto glass = Material::create("glass", {1, 1, 1, 0.5f}, Shading::UnlitTransparent);
    camera("cam", 0, {0, 0, 0, 1});
    auto add = [&](MaterialPtr m, MeshPtr me, float z) {
        SceneObject* o = engine.scene().create("o");
        o->transform().setLocalPosition({0, 0, z});
        auto* r = o->addComponent<MeshRenderer>();
        r->mesh = std::move(me);
        r->material = std::move(m);
    };
    // Materials a and b alternate along z, so the ten quads make one batch only if neither the
    // material nor the depth between them splits it.
    for (int i = 0; i < 10; ++i) add(i % 2 ? a : b, mesh, static_cast<float>(i));
    add(lit, mesh, 1);
    add(a, Mesh::box(), 1);
    // Glass, far and near, around an opaque-free gap: one run back to front.
    add(glass, mesh, 8);
    add(glass, mesh, 3);
    engine.step();
    // One batch each for the ten a/b quads, the lit quad, the box and the two glass quads; the
    // objects are 10 + 1 + 1 + 2 = 14.
    EXPECT_EQ(renderer->lastFrameStats().drawCalls, 4);
    EXPECT_EQ(renderer->lastFrameStats().objectsDrawn, 14);
}

}  // namespace
