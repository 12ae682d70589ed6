#include "platform/gfx/GlRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sched.h>

#include "GfxTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/SpriteRenderer.h"

using namespace korva;
using korva::test::describe;
using korva::test::near;
using korva::test::pixelAt;

namespace {

const glm::ivec4 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const glm::ivec4 kGrey{51, 51, 51, 255};  // background 0.2
constexpr glm::ivec2 kScreen{90, 160};

struct PostRenderProbe : Cloneable<PostRenderProbe> {
    std::function<void()> onPostRender;
    void OnPostRender() override {
        if (onPostRender) onPostRender();
    }
};

class GlRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        test::useBuildShaderCache();
        RenderConfig config;
        config.size = kScreen;
        renderer = RenderSystem::create(config);
        ASSERT_NE(renderer, nullptr) << "headless GL did not start";
        ASSERT_EQ(renderer->kind(), RendererKind::Gl);
        engine.addSystem(renderer.get());
    }
    void TearDown() override {
        if (renderer) engine.removeSystem(renderer.get());
    }

    Camera* camera(const std::string& name, glm::vec3 position, glm::vec4 background = {0.2f, 0.2f, 0.2f, 1}) {
        SceneObject* o = engine.scene().create(name);
        o->transform().setLocalPosition(position);
        auto* c = o->addComponent<Camera>();
        c->backgroundColor = background;
        return c;
    }
    MeshRenderer* quad(const std::string& name, glm::vec3 position, MaterialPtr material, glm::vec2 size = {2, 2}) {
        SceneObject* o = engine.scene().create(name);
        o->transform().setLocalPosition(position);
        auto* r = o->addComponent<MeshRenderer>();
        r->mesh = Mesh::quad(size);
        r->material = std::move(material);
        return r;
    }
    // Where a world point lands on the screen, in whole pixels.
    glm::ivec2 screenOf(const Camera& c, glm::vec3 world) const {
        auto p = c.worldToScreenPoint(world, kScreen);
        EXPECT_TRUE(p.has_value());
        return p ? glm::ivec2(glm::floor(glm::vec2(*p))) : glm::ivec2(-1);
    }
    // The same triangles with corners that none of them uses: too many
    // corners for the renderer to place a copy, so it is lit per pixel.
    static MeshPtr tooBigToPlace(const Mesh& small) {
        auto big = std::make_shared<Mesh>();
        big->positions = small.positions;
        big->uvs = small.uvs;
        big->indices = small.indices;
        big->positions.resize(64, small.positions.front());
        big->uvs.resize(64, small.uvs.front());
        return big;
    }
    PixelBuffer frame(const std::string& name = {}) {
        engine.step();
        auto shot = renderer->readScreen();
        EXPECT_TRUE(shot.has_value());
        if (!shot) return {};
        if (!name.empty()) test::savePng(*shot, name);
        return *shot;
    }
    void expectPixel(const PixelBuffer& shot, glm::ivec2 at, glm::ivec4 expected, int tolerance = 6) {
        glm::ivec4 actual = pixelAt(shot, at.x, at.y);
        EXPECT_TRUE(near(actual, expected, tolerance))
            << "pixel (" << at.x << ", " << at.y << ") is " << describe(actual) << ", expected " << describe(expected);
    }

    Engine engine{ClockMode::Virtual, kScreen};
    std::unique_ptr<RenderSystem> renderer;
};

TEST_F(GlRendererTest, PerspectiveCameraShowsTexturedQuadWhereTheCameraMathSaysSo) {
    Camera* cam = camera("cam", {0, 0, -3});
    auto material = Material::create("quads");
    material->mainTexture = test::quadrantTexture(kRed, kGreen, kBlue, kWhite);
    quad("quad", {0, 0, 0}, material);
    PixelBuffer shot = frame("textured_quad");
    ASSERT_EQ(shot.width, kScreen.x);
    ASSERT_EQ(shot.height, kScreen.y);
    // Quadrant centres of the 2 x 2 quad: uv 0.25 / 0.75 hit texel centres.
    expectPixel(shot, screenOf(*cam, {-0.5f, -0.5f, 0}), kRed);
    expectPixel(shot, screenOf(*cam, {0.5f, -0.5f, 0}), kGreen);
    expectPixel(shot, screenOf(*cam, {-0.5f, 0.5f, 0}), kBlue);
    expectPixel(shot, screenOf(*cam, {0.5f, 0.5f, 0}), kWhite);
    expectPixel(shot, screenOf(*cam, {0, 1.6f, 0}), kGrey);  // above the quad
    expectPixel(shot, {2, 2}, kGrey);
    // Plain pixels, without the camera maths (a unit is 46 pixels here): the
    // camera's right (+x) is the screen's right and up is up, so the picture
    // is not mirrored.
    expectPixel(shot, {kScreen.x / 2 - 23, kScreen.y / 2 - 23}, kRed);
    expectPixel(shot, {kScreen.x / 2 + 23, kScreen.y / 2 - 23}, kGreen);
    expectPixel(shot, {kScreen.x / 2 - 23, kScreen.y / 2 + 23}, kBlue);
    EXPECT_EQ(renderer->lastFrameStats().objectsDrawn, 1);
    EXPECT_EQ(renderer->lastFrameStats().cameras, 1);
}

TEST_F(GlRendererTest, DepthTestingAndTransparentBackToFront) {
    Camera* cam = camera("cam", {0, 0, -5});
    // Created far first, near last, and the other way round for the
    // transparent pair, so neither creation order gives the right picture.
    quad("far red", {0, 1, 2}, Material::create("red", {1, 0, 0, 1}));
    quad("near green", {0, 1, 0}, Material::create("green", {0, 1, 0, 1}), {1, 1});
    quad("near blue glass", {0, -1, -1}, Material::create("blue", {0, 0, 1, 0.5f}, Shading::UnlitTransparent));
    quad("far green glass", {0, -1, 1}, Material::create("green glass", {0, 1, 0, 0.5f}, Shading::UnlitTransparent));
    PixelBuffer shot = frame("depth_and_glass");
    expectPixel(shot, screenOf(*cam, {0, 1, 0}), kGreen);
    expectPixel(shot, screenOf(*cam, {0.8f, 1.8f, 2}), kRed);
    // Grey 51 under green glass under blue glass: blue last and strongest
    // (the wrong order would give (13, 140, 77)).
    glm::ivec4 expected{13, 77, 140, 255};
    expectPixel(shot, screenOf(*cam, {0, -1, -1}), expected, 8);
}

TEST_F(GlRendererTest, CullingMaskClearFlagsAndCameraDepth) {
    std::vector<std::string> order;
    // Created high first: depth, not creation order, decides.
    Camera* top = camera("top", {0, 0, -3});
    top->depth = 5;
    top->clearFlags = ClearFlags::DepthOnly;
    top->cullingMask = 1u << 4;
    Camera* base = camera("base", {0, 0, -3}, {1, 0, 0, 1});
    base->depth = -1;
    base->cullingMask = 1u << 0;
    top->object().addComponent<PostRenderProbe>()->onPostRender = [&] { order.push_back("top"); };
    base->object().addComponent<PostRenderProbe>()->onPostRender = [&] { order.push_back("base"); };

    MeshRenderer* onlyTop = quad("layer 4", {0, 0, 0}, Material::create("blue", {0, 0, 1, 1}), {1, 1});
    onlyTop->object().setLayer(4);
    MeshRenderer* hidden = quad("layer 7", {0.6f, 1, 0}, Material::create("green", {0, 1, 0, 1}), {0.4f, 0.4f});
    hidden->object().setLayer(7);

    PixelBuffer shot = frame("layers");
    expectPixel(shot, screenOf(*base, {0, 0, 0}), kBlue);
    expectPixel(shot, screenOf(*base, {0.6f, 1, 0}), kRed);  // no camera sees layer 7
    expectPixel(shot, {3, 3}, kRed);                      // the top camera keeps the base picture
    EXPECT_EQ(order, (std::vector<std::string>{"base", "top"}));
    EXPECT_EQ(renderer->lastFrameStats().cameras, 2);

    top->setEnabled(false);
    order.clear();
    shot = frame();
    expectPixel(shot, screenOf(*base, {0, 0, 0}), kRed);
    EXPECT_EQ(order, (std::vector<std::string>{"base"}));
}

TEST_F(GlRendererTest, SingleSidedMaterialsHideTheirBackFace) {
    Camera* cam = camera("cam", {0, 0, -3});
    auto material = Material::create("one side", {0, 1, 0, 1});
    material->doubleSided = false;
    quad("quad", {0, 0, 0}, material);  // its front faces +z, away from the camera
    glm::ivec2 centre = screenOf(*cam, {0, 0, 0});
    expectPixel(frame(), centre, kGrey);
    cam->transform().setLocal({0, 0, 3}, glm::quat(glm::radians(glm::vec3(0, 180, 0))), glm::vec3(1));
    expectPixel(frame(), screenOf(*cam, {0, 0, 0}), kGreen);
    material->doubleSided = true;
    cam->transform().setLocal({0, 0, -3}, glm::quat(1, 0, 0, 0), glm::vec3(1));
    expectPixel(frame(), centre, kGreen);
}

// An opaque material covers what lies behind it and leaves the screen
// opaque, whatever alpha its picture or its colour carry.
TEST_F(GlRendererTest, OpaqueMaterialsCoverWhatLiesBehindWhateverTheirAlpha) {
    Camera* cam = camera("cam", {0, 0, -3});
    quad("red behind", {0, 0, 1}, Material::create("red", {1, 0, 0, 1}), {3, 3});
    auto material = Material::create("half", {1, 1, 1, 0.5f});
    material->mainTexture = test::solidTexture(4, 4, {0, 0, 255, 100});
    MeshRenderer* front = quad("front", {0, 0, 0}, material);
    glm::ivec2 centre = screenOf(*cam, {0, 0, 0});
    expectPixel(frame(), centre, kBlue);
    // And drawn for a mesh too big to be placed.
    front->mesh = tooBigToPlace(*front->mesh);
    expectPixel(frame(), centre, kBlue);
}

TEST_F(GlRendererTest, LitMaterialShadesFacesDifferently) {
    Camera* cam = camera("cam", {0, 3, -4});
    cam->transform().setLocalRotation(glm::quat(glm::radians(glm::vec3(35, 0, 0))));
    SceneObject* box = engine.scene().create("box");
    auto* r = box->addComponent<MeshRenderer>();
    r->mesh = Mesh::box({2, 2, 2});
    r->material = Material::create("wall", {1, 1, 1, 1}, Shading::Lit);
    PixelBuffer shot = frame("lit_box");
    glm::ivec4 topFace = pixelAt(shot, screenOf(*cam, {0, 1, -0.2f}).x, screenOf(*cam, {0, 1, -0.2f}).y);
    glm::ivec4 frontFace = pixelAt(shot, screenOf(*cam, {0, -0.3f, -1}).x, screenOf(*cam, {0, -0.3f, -1}).y);
    // The light comes from above: the top is brighter, both are lit somewhat.
    EXPECT_GT(topFace.x, frontFace.x + 30) << describe(topFace) << " vs " << describe(frontFace);
    EXPECT_GT(frontFace.x, 120);
    EXPECT_EQ(frontFace.w, 255);
}

// Small meshes, alone or many, are drawn from copies the renderer placed in
// the world, with the light put into their corners when they are flat; they
// must look like a mesh too big for that, lit per pixel, and meshes with
// faces turned different ways must keep their light per face.
TEST_F(GlRendererTest, LitCopiesLookLikeTheSameMeshDrawnAlone) {
    Camera* cam = camera("cam", {0, 0, -4});
    auto tilted = glm::quat(glm::radians(glm::vec3(50, 20, 0)));
    auto lit = Material::create("lit", {0.9f, 0.8f, 0.7f, 1}, Shading::Lit);
    MeshRenderer* alone = quad("alone", {0, 0, 0}, lit, {0.5f, 0.5f});
    alone->object().transform().setLocalRotation(tilted);
    const MeshPtr small = alone->mesh;
    alone->mesh = tooBigToPlace(*small);
    glm::ivec2 centre = screenOf(*cam, {0, 0, 0});
    glm::ivec4 perPixel = pixelAt(frame(), centre.x, centre.y);
    EXPECT_LT(perPixel.x, 220) << "the tilted face should be shaded: " << describe(perPixel);

    alone->mesh = small;
    expectPixel(frame(), centre, perPixel, 2);

    // The same quad among copies of it off to the sides: now one batch.
    for (int i = 1; i <= 6; ++i) {
        glm::vec3 at{i % 2 ? -1.2f : 1.2f, 0.6f * static_cast<float>(i / 2) - 0.6f, 0};
        MeshRenderer* copy = quad("copy" + std::to_string(i), at, lit, {0.5f, 0.5f});
        copy->mesh = small;
        copy->object().transform().setLocalRotation(tilted);
    }
    PixelBuffer batched = frame();
    expectPixel(batched, centre, perPixel, 2);

    // Boxes in a batch: top and front still differ.
    alone->object().setActive(false);
    auto white = Material::create("white box", {1, 1, 1, 1}, Shading::Lit);
    MeshPtr box = Mesh::box({0.6f, 0.6f, 0.6f});
    cam->transform().setLocal({0, 3, -4}, glm::quat(glm::radians(glm::vec3(35, 0, 0))), glm::vec3(1));
    for (float x : {-1.0f, 0.0f, 1.0f}) {
        SceneObject* o = engine.scene().create("box");
        o->transform().setLocalPosition({x, 0, 0});
        auto* r = o->addComponent<MeshRenderer>();
        r->mesh = box;
        r->material = white;
    }
    PixelBuffer boxes = frame();
    glm::ivec2 top = screenOf(*cam, {0, 0.3f, -0.05f}), front = screenOf(*cam, {0, -0.1f, -0.3f});
    glm::ivec4 topFace = pixelAt(boxes, top.x, top.y), frontFace = pixelAt(boxes, front.x, front.y);
    EXPECT_GT(topFace.x, frontFace.x + 30) << describe(topFace) << " vs " << describe(frontFace);
}

TEST_F(GlRendererTest, SpritePivotSizeAndRectangle) {
    Camera* cam = camera("cam", {0, 0, -5});
    cam->orthographic = true;
    cam->orthographicSize = 2;
    // Left half red, right half green; the sprite shows only the green half.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            glm::ivec4 c = x < 20 ? kRed : kGreen;
            for (int i = 0; i < 4; ++i) px.push_back(static_cast<std::uint8_t>(c[i]));
        }
    auto texture = std::make_shared<Texture>();
    texture->setPixels(40, 10, std::move(px));
    struct Case {
        glm::vec2 pivot;
        glm::vec3 inside;
        glm::vec3 outside;
    };
    // 20 x 10 pixels at 10 pixels a unit: 2 x 1 units.
    const Case cases[] = {
        {{0, 0}, {1.0f, 0.5f, 0}, {-0.3f, -0.3f, 0}},
        {{1, 1}, {-1.0f, -0.5f, 0}, {0.3f, 0.3f, 0}},
        {{0.5f, 0.5f}, {0.0f, 0.0f, 0}, {0.0f, 0.8f, 0}},
    };
    SceneObject* o = engine.scene().create("sprite");
    auto* sr = o->addComponent<SpriteRenderer>();
    sr->color = {1, 1, 1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE("pivot " + std::to_string(c.pivot.x) + ", " + std::to_string(c.pivot.y));
        sr->sprite = Sprite::create(texture, {20, 0, 20, 10}, c.pivot, 10);
        PixelBuffer shot = frame("sprite_pivot");
        expectPixel(shot, screenOf(*cam, c.inside), kGreen);
        expectPixel(shot, screenOf(*cam, c.outside), kGrey);
    }
    // Tinted by the renderer's colour.
    sr->sprite = Sprite::create(texture, {20, 0, 20, 10}, {0.5f, 0.5f}, 10);
    sr->color = {1, 1, 1, 0.5f};
    expectPixel(frame(), screenOf(*cam, {0, 0, 0}), {26, 153, 26, 255}, 8);
}

// Every sprite of a frame keeps its own placement, however many there are.
TEST_F(GlRendererTest, ManySpritesInOneFrameEachDrawnWhereItStands) {
    Camera* cam = camera("cam", {0, 0, -5});
    cam->orthographic = true;
    cam->orthographicSize = 2;
    auto texture = test::solidTexture(4, 4, kGreen);
    std::vector<glm::vec3> spots;
    for (int i = 0; i < 40; ++i) {
        glm::vec3 at{-1.0f + 0.25f * static_cast<float>(i % 9), -1.8f + 0.45f * static_cast<float>(i / 9), 0};
        SceneObject* o = engine.scene().create("sprite" + std::to_string(i));
        o->transform().setLocalPosition(at);
        o->addComponent<SpriteRenderer>()->sprite = Sprite::create(texture, {0, 0, 4, 4}, {0.5f, 0.5f}, 40);
        spots.push_back(at);
    }
    PixelBuffer shot = frame("many_sprites");
    for (const glm::vec3& at : spots) expectPixel(shot, screenOf(*cam, at), kGreen);
    expectPixel(shot, screenOf(*cam, {-0.875f, -1.575f, 0}), kGrey);
}

TEST_F(GlRendererTest, OverlayQuadsBlendAndClip) {
    camera("cam", {0, 0, -3}, {0, 0, 0, 1});
    struct Source : OverlaySource {
        std::vector<OverlayQuad> quads;
        void collectOverlay(std::vector<OverlayQuad>& out, glm::ivec2) override {
            out.insert(out.end(), quads.begin(), quads.end());
        }
    } source;
    OverlayQuad clipped;
    clipped.corners[0] = {10, 10};
    clipped.corners[1] = {60, 10};
    clipped.corners[2] = {60, 60};
    clipped.corners[3] = {10, 60};
    clipped.color = {1, 1, 0, 1};
    clipped.clip = glm::ivec4(10, 10, 20, 50);
    OverlayQuad veil;
    veil.corners[0] = {0, 100};
    veil.corners[1] = {90, 100};
    veil.corners[2] = {90, 150};
    veil.corners[3] = {0, 150};
    veil.color = {1, 1, 1, 0.5f};
    OverlayQuad picture = veil;
    for (auto& c : picture.corners) c.y -= 20;  // 80..130, half under the veil
    picture.texture = test::quadrantTexture(kRed, kGreen, kBlue, kWhite);
    picture.color = {1, 1, 1, 1};
    // The picture first, the veil over it: the order the source gives.
    source.quads = {clipped, picture, veil};
    renderer->addOverlaySource(&source);
    PixelBuffer shot = frame("overlay");
    expectPixel(shot, {15, 30}, {255, 255, 0, 255});
    expectPixel(shot, {45, 30}, {0, 0, 0, 255});          // cut off by the clip
    expectPixel(shot, {20, 90}, kRed);                      // lower left of the picture
    expectPixel(shot, {70, 90}, kGreen);
    expectPixel(shot, {20, 120}, {128, 128, 255, 255}, 8);  // blue under the veil
    expectPixel(shot, {45, 140}, {128, 128, 128, 255}, 8);  // veil over black
    EXPECT_EQ(renderer->lastFrameStats().overlayQuads, 3);

    renderer->removeOverlaySource(&source);
    shot = frame();
    expectPixel(shot, {15, 30}, {0, 0, 0, 255});
    EXPECT_EQ(renderer->lastFrameStats().overlayQuads, 0);
}

// A still window leaves out frames that would show the same picture; any
// change a person could see brings drawing back for that frame.
TEST_F(GlRendererTest, WhenChangedLeavesOutStillFramesAndDrawsEveryVisibleChange) {
    Camera* cam = camera("cam", {0, 0, -3}, {0, 0, 0, 1});
    TexturePtr picture = test::solidTexture(4, 4, kRed);
    auto material = Material::create("m");
    material->mainTexture = picture;
    MeshRenderer* r = quad("q", {0, 0, 0}, material);
    struct Source : OverlaySource {
        std::vector<OverlayQuad> quads;
        void collectOverlay(std::vector<OverlayQuad>& out, glm::ivec2) override {
            out.insert(out.end(), quads.begin(), quads.end());
        }
    } source;
    OverlayQuad corner;
    corner.corners[0] = {0, 0};
    corner.corners[1] = {10, 0};
    corner.corners[2] = {10, 10};
    corner.corners[3] = {0, 10};
    source.quads = {corner};
    renderer->addOverlaySource(&source);
    int postRenders = 0;
    cam->object().addComponent<PostRenderProbe>()->onPostRender = [&] { ++postRenders; };
    renderer->setRedraw(Redraw::WhenChanged);
    const glm::ivec2 middle = kScreen / 2;

    PixelBuffer first = frame();
    expectPixel(first, middle, kRed);
    struct Change {
        const char* what;
        std::function<void()> make;
        bool showsDifferently = true;
    };
    const Change changes[] = {
        {"an object moves", [&] { r->transform().setLocalPosition({0.1f, 0, 0}); }},
        {"a material's colour", [&] { material->color = {0.5f, 1, 1, 1}; }},
        {"a picture's pixels", [&] { picture->setPixels(4, 4, test::solidTexture(4, 4, kGreen)->pixels()); }},
        {"a renderer switched off", [&] { r->setEnabled(false); }},
        {"a renderer switched on", [&] { r->setEnabled(true); }},
        {"a UI quad's colour", [&] { source.quads[0].color = {0, 0, 1, 1}; }},
        {"the camera's background", [&] { cam->backgroundColor = {0.2f, 0.2f, 0.2f, 1}; }},
        {"the camera turns", [&] { cam->transform().setLocalRotation(glm::angleAxis(0.05f, glm::vec3(0, 1, 0))); }},
        {"the screen's size", [&] { engine.setScreenSize(kScreen - glm::ivec2(2)); }},
        {"an exposed window", [&] { renderer->requestRedraw(); }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::uint64_t drawn = renderer->framesDrawn(), leftOut = renderer->framesLeftOut();
        PixelBuffer before = frame();
        EXPECT_EQ(renderer->framesDrawn(), drawn) << "nothing changed since the last frame";
        EXPECT_EQ(renderer->framesLeftOut(), leftOut + 1);
        change.make();
        const int posts = postRenders;
        PixelBuffer after = frame();
        EXPECT_EQ(renderer->framesDrawn(), drawn + 1);
        EXPECT_EQ(postRenders, posts + 1);
        if (change.showsDifferently) EXPECT_NE(before.rgba, after.rgba) << "the drawn frame shows the change";
        else EXPECT_EQ(before.rgba, after.rgba);
    }
    // Left out, the frame still has its post-render steps, and the screen
    // holds the last drawn picture.
    PixelBuffer held = frame();
    const int posts = postRenders;
    PixelBuffer again = frame();
    EXPECT_EQ(postRenders, posts + 1);
    EXPECT_EQ(held.rgba, again.rgba);
    renderer->removeOverlaySource(&source);
}

TEST_F(GlRendererTest, EveryFrameDrawsStillFramesToo) {
    camera("cam", {0, 0, -3});
    frame();
    const std::uint64_t drawn = renderer->framesDrawn();
    frame();
    frame();
    EXPECT_EQ(renderer->framesDrawn(), drawn + 2);
    EXPECT_EQ(renderer->framesLeftOut(), 0u);
}

// Drawn far smaller than its texels, a picture shows their mean: every
// mipmap level is there and holds the level above it averaged (an odd side
// included), whoever makes the levels.
TEST_F(GlRendererTest, AMinifiedPictureShowsTheMeanOfItsTexels) {
    camera("cam", {0, 0, -3}, {0, 0, 0, 1});
    for (const glm::ivec2 size : {glm::ivec2(256, 256), glm::ivec2(255, 129)}) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        std::vector<std::uint8_t> px(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 4);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                std::uint8_t* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size.x) + static_cast<std::size_t>(x)) * 4];
                const bool red = (x + y) % 2 == 0;  // a checkerboard of single texels
                p[0] = red ? 255 : 0, p[1] = red ? 0 : 255, p[2] = 0, p[3] = 255;
            }
        auto picture = std::make_shared<Texture>();
        picture->setPixels(size.x, size.y, std::move(px));
        auto material = Material::create("schach");
        material->mainTexture = picture;
        MeshRenderer* r = quad("schach", {0, 0, 0}, material, {0.3f, 0.3f});  // a few pixels on screen
        PixelBuffer shot = frame();
        expectPixel(shot, kScreen / 2, {128, 128, 0, 255}, 24);
        r->object().destroy();
        frame();
    }
}

TEST_F(GlRendererTest, CameraDrawsIntoItsRenderTargetInsteadOfTheScreen) {
    Camera* screenCam = camera("screen", {0, 0, -3}, {1, 0, 0, 1});
    Camera* shotCam = camera("shot", {0, 0, -3}, {0, 0, 1, 1});
    shotCam->depth = 1;
    auto target = RenderTarget::create(32, 48);
    shotCam->targetTexture = target;
    quad("green", {0, 0, 0}, Material::create("green", {0, 1, 0, 1}), {0.5f, 0.5f});

    // Read back from the camera's own post-render step, as a screenshot does,
    // then hand the camera back to the screen.
    std::optional<PixelBuffer> inStep;
    shotCam->object().addComponent<PostRenderProbe>()->onPostRender = [&] {
        if (!shotCam->targetTexture) return;
        inStep = RenderSystem::current()->readTarget(*shotCam->targetTexture);
        shotCam->targetTexture = nullptr;
    };
    PixelBuffer screen = frame("target_screen");
    ASSERT_TRUE(inStep.has_value());
    EXPECT_EQ(inStep->width, 32);
    EXPECT_EQ(inStep->height, 48);
    expectPixel(*inStep, {2, 2}, kBlue);
    expectPixel(*inStep, {16, 24}, kGreen);
    expectPixel(screen, {2, 2}, kRed);  // the target camera did not touch the screen
    auto later = renderer->readTarget(*target);
    ASSERT_TRUE(later.has_value());
    expectPixel(*later, {2, 2}, kBlue);

    EXPECT_FALSE(renderer->readTarget(*RenderTarget::create(8, 8)).has_value());
    screen = frame();
    expectPixel(screen, {2, 2}, kBlue);  // now on the screen, above the red camera
    (void)screenCam;
}

TEST_F(GlRendererTest, ScreenFollowsTheEngineScreenSize) {
    camera("cam", {0, 0, -3}, {0, 1, 0, 1});
    engine.setScreenSize({40, 30});
    PixelBuffer shot = frame();
    EXPECT_EQ(shot.width, 40);
    EXPECT_EQ(shot.height, 30);
    expectPixel(shot, {39, 29}, kGreen);
}

TEST_F(GlRendererTest, ThousandsOfPlanksWithFiveMaterialsNeedFiveDrawCalls) {
    camera("cam", {0, 10, -10});
    MeshPtr plank = Mesh::quad({0.19303f, 1.37859f}, {0, 0});
    std::vector<MaterialPtr> materials;
    for (int i = 0; i < 5; ++i) {
        auto m = Material::create("Textur" + std::to_string(i));
        m->mainTexture = test::solidTexture(4, 4, {50 * i, 100, 200, 255});
        materials.push_back(m);
    }
    for (int i = 0; i < 5000; ++i) {
        SceneObject* o = engine.scene().create("plank");
        o->transform().setLocalPosition({static_cast<float>(i % 70) * 0.2f - 7, 0, static_cast<float>(i / 70) * 0.2f});
        auto* r = o->addComponent<MeshRenderer>();
        r->mesh = plank;
        r->material = materials[static_cast<std::size_t>(i) % 5];
    }
    frame("planks");
    RenderSystem::Stats s = renderer->lastFrameStats();
    EXPECT_EQ(s.objectsDrawn, 5000);
    EXPECT_EQ(s.drawCalls, 5);
    EXPECT_EQ(s.textureUploads, 5);
    frame();
    EXPECT_EQ(renderer->lastFrameStats().textureUploads, 0);
}

// Batches of small meshes stay on the GPU from frame to frame; what they show
// must still follow every plank that moves, a mesh that changes and a camera
// that turns to planks it did not see before.
TEST_F(GlRendererTest, KeptPlankCopiesFollowMovesMeshChangesAndTheCamera) {
    Camera* cam = camera("cam", {0, 0, -3});
    auto red = Material::create("red", glm::vec4(1, 0, 0, 1));
    MeshPtr plank = Mesh::quad({0.2f, 0.2f});
    std::vector<SceneObject*> planks;
    // The first ones in view, the rest far to the right, more than one
    // chunk of copies of each.
    for (int i = 0; i < 200; ++i) {
        bool inView = i < 100;
        MeshRenderer* r = quad("p" + std::to_string(i),
                               inView ? glm::vec3(-0.6f + 0.4f * static_cast<float>(i % 4), 0.0f, 0.0f)
                                      : glm::vec3(50.0f + 0.4f * static_cast<float>(i % 4), 0.0f, 0.0f),
                               red);
        r->mesh = plank;
        planks.push_back(&r->object());
    }
    glm::ivec2 left = screenOf(*cam, {-0.6f, 0, 0}), high = screenOf(*cam, {-0.6f, 0.8f, 0});
    PixelBuffer shot = frame();
    expectPixel(shot, left, kRed);
    expectPixel(shot, high, kGrey);

    // Every plank at that spot moves up.
    for (int i = 0; i < 100; i += 4) planks[static_cast<std::size_t>(i)]->transform().setLocalPosition({-0.6f, 0.8f, 0});
    shot = frame();
    expectPixel(shot, left, kGrey);
    expectPixel(shot, high, kRed);

    // The shared mesh grows to twice its size without a new version.
    glm::ivec2 wide = screenOf(*cam, {-0.6f + 0.18f, 0.8f, 0});
    expectPixel(shot, wide, kGrey);
    for (glm::vec3& p : plank->positions) p *= 2.0f;
    shot = frame();
    expectPixel(shot, wide, kRed);

    // The camera turns to the planks far away; the near ones leave the view.
    cam->transform().setLocalPosition({50.0f, 0, -3});
    shot = frame();
    expectPixel(shot, screenOf(*cam, {50.0f, 0, 0}), kRed);
    EXPECT_EQ(renderer->lastFrameStats().objectsDrawn, 200);
}

TEST_F(GlRendererTest, TextureUploadsFollowVersionsAndFreedTexturesLeaveTheGpu) {
    Camera* cam = camera("cam", {0, 0, -3});
    auto material = Material::create("m");
    material->mainTexture = test::solidTexture(8, 8, kRed);
    quad("q", {0, 0, 0}, material);
    glm::ivec2 centre = screenOf(*cam, {0, 0, 0});
    std::size_t liveBefore = Texture::liveCount();

    expectPixel(frame(), centre, kRed);
    int gpuWithOne = renderer->lastFrameStats().gpuTextures;
    EXPECT_EQ(renderer->lastFrameStats().textureUploads, 1);

    // New content: uploaded again, same GPU copy.
    std::vector<std::uint8_t> blue(8 * 8 * 4);
    for (std::size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
    material->mainTexture->setPixels(8, 8, std::move(blue));
    expectPixel(frame(), centre, kBlue);
    EXPECT_EQ(renderer->lastFrameStats().textureUploads, 1);
    EXPECT_EQ(renderer->lastFrameStats().gpuTextures, gpuWithOne);

    // Loading a fresh picture every frame must not pile up GPU copies.
    for (int i = 0; i < 30; ++i) {
        material->mainTexture = test::solidTexture(16, 16, {i * 8, 255, 0, 255});
        frame();
        EXPECT_EQ(renderer->lastFrameStats().gpuTextures, gpuWithOne);
    }
    EXPECT_EQ(Texture::liveCount(), liveBefore);

    material->mainTexture.reset();  // the last reference
    EXPECT_EQ(Texture::liveCount(), liveBefore - 1);
    expectPixel(frame(), centre, kWhite);  // plain colour: white
    EXPECT_EQ(renderer->lastFrameStats().gpuTextures, gpuWithOne - 1);
}

TEST_F(GlRendererTest, TexturesSurviveTheirRendererAndMoveToTheNextOne) {
    auto texture = test::solidTexture(4, 4, kGreen);
    auto material = Material::create("m");
    material->mainTexture = texture;
    Camera* cam = camera("cam", {0, 0, -3});
    quad("q", {0, 0, 0}, material);
    glm::ivec2 centre = screenOf(*cam, {0, 0, 0});
    expectPixel(frame(), centre, kGreen);
    ASSERT_TRUE(texture->backendData);

    engine.removeSystem(renderer.get());
    renderer.reset();  // the context goes while the texture still holds its copy

    RenderConfig config;
    config.size = kScreen;
    renderer = RenderSystem::create(config);
    ASSERT_NE(renderer, nullptr);
    engine.addSystem(renderer.get());
    expectPixel(frame(), centre, kGreen);
    EXPECT_EQ(renderer->lastFrameStats().textureUploads, 1);
    texture.reset();
    material.reset();  // the renderer still holds it through the scene
    engine.scene().find("q")->getComponent<MeshRenderer>()->material.reset();
    frame();
    EXPECT_EQ(renderer->lastFrameStats().objectsDrawn, 0);
}

namespace {

using test::RestoreThreads;

// Which drawing order a renderer's start line, logged since `from`, names.
std::string drawingOrderLoggedSince(std::size_t from) {
    for (const LogLine& line : Log::since(from)) {
        if (line.text.find("background first") != std::string::npos) return "background first";
        if (line.text.find("content first") != std::string::npos) return "content first";
    }
    return "not logged";
}

}  // namespace

// The software rasteriser draws the background first when it has many
// threads and the content first when it has few; the picture must not show
// which. A wall of the background hides content behind it, content on the
// floor hides the floor, and blended content goes over both.
TEST(GlRendererOrder, BackgroundAndContentLookTheSameInEitherOrder) {
    Log::setSink(nullptr);
    test::useBuildShaderCache();
    RestoreThreads restore;
    std::vector<PixelBuffer> shots;
    for (const char* threads : {"2", "16"}) {
        SCOPED_TRACE(std::string("rasteriser threads ") + threads);
        setenv("LP_NUM_THREADS", threads, 1);
        Engine engine{ClockMode::Virtual, kScreen};
        RenderConfig config;
        config.size = kScreen;
        std::size_t from = Log::nextSequence();
        auto renderer = RenderSystem::create(config);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(drawingOrderLoggedSince(from), threads == std::string("16") ? "background first" : "content first");
        engine.addSystem(renderer.get());
        Scene& scene = engine.scene();
        SceneObject* cam = scene.create("cam");
        cam->transform().setLocalPosition({0, 0, -5});
        cam->addComponent<Camera>();
        auto add = [&](const std::string& name, glm::vec3 at, glm::vec2 size, MaterialPtr m) {
            SceneObject* o = scene.create(name);
            o->transform().setLocalPosition(at);
            auto* r = o->addComponent<MeshRenderer>();
            r->mesh = Mesh::quad(size);
            r->material = std::move(m);
        };
        auto background = [](const std::string& name, glm::vec4 colour) {
            MaterialPtr m = Material::create(name, colour);
            m->renderQueue = Material::kBackgroundQueue;
            return m;
        };
        add("floor", {0, 0, 1}, {8, 8}, background("floor", {0.4f, 0.4f, 0.4f, 1}));
        add("wall", {1, 0, -1}, {1.5f, 1.5f}, background("wall", {0, 0, 1, 1}));
        add("on floor", {-1, 0, 0.9f}, {1, 1}, Material::create("red", {1, 0, 0, 1}));
        add("behind wall", {1, 0, 0.5f}, {1, 1}, Material::create("green", {0, 1, 0, 1}));
        add("glass", {0, -1.5f, 0.5f}, {0.6f, 0.6f}, Material::create("glass", {1, 1, 1, 0.5f}, Shading::UnlitTransparent));
        engine.step();
        auto shot = renderer->readScreen();
        ASSERT_TRUE(shot.has_value());
        const Camera& c = *cam->getComponent<Camera>();
        auto at = [&](glm::vec3 world) {
            auto p = c.worldToScreenPoint(world, kScreen);
            EXPECT_TRUE(p.has_value());
            return p ? pixelAt(*shot, static_cast<int>(p->x), static_cast<int>(p->y)) : glm::ivec4(-1);
        };
        EXPECT_TRUE(near(at({-1.3f, 0.3f, 0.9f}), kRed, 6)) << describe(at({-1.3f, 0.3f, 0.9f}));
        EXPECT_TRUE(near(at({1, 0, 0.5f}), kBlue, 6)) << describe(at({1, 0, 0.5f}));
        EXPECT_TRUE(near(at({0, -1.5f, 0.5f}), {179, 179, 179, 255}, 6)) << describe(at({0, -1.5f, 0.5f}));
        EXPECT_TRUE(near(at({0, 1.5f, 1}), {102, 102, 102, 255}, 6)) << describe(at({0, 1.5f, 1}));
        shots.push_back(*shot);
        engine.removeSystem(renderer.get());
    }
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shots[0].rgba == shots[1].rgba) << "the two orders drew different pictures";
}

}  // namespace

namespace {

// A surface whose context never becomes current, as on a machine without GL.
// The rasteriser runs as many threads as the process may use processors,
// which a container or taskset can make fewer than the machine has; the
// renderer must count the same ones.
TEST(GlRendererOrder, FewAllowedProcessorsMeanContentFirst) {
    Log::setSink(nullptr);
    test::useBuildShaderCache();
    RestoreThreads restore;
    unsetenv("LP_NUM_THREADS");
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    struct RestoreAffinity {
        cpu_set_t mask;
        ~RestoreAffinity() { sched_setaffinity(0, sizeof mask, &mask); }
    } restoreAffinity{before};
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    RenderConfig config;
    config.size = kScreen;
    std::size_t from = Log::nextSequence();
    auto renderer = RenderSystem::create(config);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(drawingOrderLoggedSince(from), "content first");
}

struct DeadSurface : GlSurface {
    bool makeCurrent() override { return false; }
    void present(GLuint, glm::ivec2) override {}
    GlslDialect dialect() const override { return GlslDialect::Es300; }
    std::string describe() const override { return "dead"; }
};

TEST(GlRendererStart, FailureIsOneErrorLineAndNoRenderer) {
    Log::setSink(nullptr);
    Log::clear();
    std::size_t errorsBefore = Log::errorCount();
    EXPECT_EQ(GlRenderer::create(std::make_unique<DeadSurface>(), {10, 10}), nullptr);
    EXPECT_EQ(Log::errorCount(), errorsBefore + 1);
    EXPECT_TRUE(Log::contains("Renderer: GL could not start: the context could not be made current"));
    EXPECT_EQ(RenderSystem::current(), nullptr);  // nothing half-made stays registered
}

}  // namespace
