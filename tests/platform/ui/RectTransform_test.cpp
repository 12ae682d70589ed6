/*
 * Checks the arithmetic that turns anchors, pivot, size delta and anchored position into a local
 * position, a size and world corners. A table of single elements is laid out under a 1080 x 1920
 * canvas; further tests grow a parent, nest stretched rects, reparent with the world position kept
 * and change the screen. The fixture supplies the engine, the canvas and element(), and expectNear
 * compares the results. Where a parent is resized after a child was placed, the child is expected
 * to stay at its anchors, even if its local position has to change for that.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"

using namespace korva;
using korva::test::UiFixture;

namespace {

// Uses the non-fatal EXPECT form, so a wrong x still lets y and the later checks of the same case
// report.
void expectNear(glm::vec2 actual, glm::vec2 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what << " x";
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what << " y";
}

struct LayoutCase {
    const char* name;
    glm::vec2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    glm::vec2 localPosition;  // pivot from the canvas's pivot (its centre)
    glm::vec2 size;
    glm::vec2 worldLowerLeft;  // screen pixels at 1080 x 1920
};

// The last row worked through: the anchors span the whole canvas, so the size is 1080 - 40 by 1920
// - 40. The pivot (0, 1) picks the top left of that span, (-540, 960) from the canvas centre, and
// the anchored (20, -20) moves it to (-520, 940). In pixels that is (20, 1900), and 1880 down from
// there lies the lower left corner, (20, 20).
const LayoutCase kCases[] = {
    {"coinciding centre anchors", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {200, 100}, {10, 20}, {10, 20}, {200, 100}, {450, 930}},
    {"top centre anchors, as the grid cells", {.5f, 1}, {.5f, 1}, {.5f, .5f}, {1000, 400}, {0, -500}, {0, 460}, {1000, 400}, {40, 1220}},
    {"lower left anchors and pivot", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {5, 5}, {-535, -955}, {100, 50}, {5, 5}},
    {"top right anchors and pivot, as the star", {1, 1}, {1, 1}, {1, 1}, {80, 80}, {0, 0}, {540, 960}, {80, 80}, {1000, 1840}},
    {"stretched across, size delta zero", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {0, 0}, {1080, 1920}, {0, 0}},
    {"stretched horizontally with margins", {0, .5f}, {1, .5f}, {.5f, .5f}, {-100, 300}, {0, 0}, {0, 0}, {980, 300}, {50, 810}},
    {"stretched, pivot top left", {0, 0}, {1, 1}, {0, 1}, {-40, -40}, {20, -20}, {-520, 940}, {1040, 1880}, {20, 20}},
};

}  // namespace

class RectTransformTest : public UiFixture {};

TEST_F(RectTransformTest, LayoutCasesUnderTheReferenceCanvas) {
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        RectTransform& rt = RectTransform::of(*scene().create(c.name, canvasObject));
        rt.setAnchors(c.anchorMin, c.anchorMax);
        rt.setPivot(c.pivot);
        rt.setSizeDelta(c.sizeDelta);
        rt.setAnchoredPosition(c.anchored);
        expectNear(glm::vec2(rt.localPosition()), c.localPosition, "local position");
        expectNear(rt.size(), c.size, "size");
        expectNear(glm::vec2(rt.worldCorners()[0]), c.worldLowerLeft, "lower left corner");
        expectNear(rt.anchoredPosition(), c.anchored, "anchored position read back");
        // The same element laid out from its local position gives the same anchored position.
        rt.setLocalPosition(glm::vec3(c.localPosition, 0));
        expectNear(rt.anchoredPosition(), c.anchored, "anchored position from local position");
    }
}

TEST_F(RectTransformTest, ChildKeepsAnchoredPositionWhenParentGrows) {
    // Container centred on the canvas, pivot in its middle: growing it moves its top edge.
    RectTransform& container = element("Content", canvasObject, {.5f, .5f}, {.5f, .5f}, {0, 1000}, {0, 0});
    RectTransform& viaRect = element("CellA", &container.object(), {.5f, 1}, {.5f, .5f}, {1000, 400}, {0, 0});
    RectTransform& viaTransform = element("CellB", &container.object(), {.5f, 1}, {.5f, .5f}, {1000, 400}, {0, 0});

    // The cells are anchored to the container's top edge, 500 above its pivot, so a local y of
    // -500 is an anchored y of -500 - 500 = -1000.
    viaRect.setLocalPosition({0, -500, 0});
    viaTransform.transform().setLocalPosition({0, -500, 0});  // written past the RectTransform
    expectNear(viaRect.anchoredPosition(), {0, -1000}, "fixed against the 1000 high container");

    // viaTransform has not been read since its transform was written, so its anchored position
    // must still be worked out against the old height of 1000. Taken against 1500 it would come
    // out as -500 - 750 = -1250.
    container.setSizeDelta({0, 1500});
    for (RectTransform* rt : {&viaRect, &viaTransform}) {
        SCOPED_TRACE(rt->object().name());
        expectNear(rt->anchoredPosition(), {0, -1000}, "anchored position kept");
        // The top edge is now 750 above the pivot: 750 - 1000 = -250.
        expectNear(glm::vec2(rt->localPosition()), {0, -250}, "local position follows the top edge");
        EXPECT_NEAR(rt->transform().position().y, 960.0f - 250.0f, 1e-3f);
    }
}

TEST_F(RectTransformTest, NestedStretchedRectsFollowTheirGrandparent) {
    RectTransform& panel = element("Panel", canvasObject, {.5f, .5f}, {.5f, .5f}, {800, 600}, {0, 0});
    RectTransform& inner = RectTransform::of(*scene().create("Inner", &panel.object()));
    inner.setAnchors({0, 0}, {1, 1});
    // With stretched anchors the offsets are insets of the lower left and upper right corners,
    // which leaves 800 - 20 by 600 - 20.
    inner.setOffsets({10, 10}, {-10, -10});
    RectTransform& corner = element("Corner", &inner.object(), {1, 1}, {1, 1}, {50, 50}, {0, 0});

    expectNear(inner.size(), {780, 580}, "inset size");
    // Only the panel is touched; the inner rect and the corner two levels down have to follow
    // without a setter call of their own.
    panel.setSizeDelta({1000, 800});
    expectNear(inner.size(), {980, 780}, "inset size after the panel grew");
    // Corner sits in the inner rect's top right: panel centre (540, 960) + (490, 390).
    expectNear(glm::vec2(corner.worldCorners()[2]), {1030, 1350}, "upper right corner");
}

TEST_F(RectTransformTest, NewElementAttachedKeepingWorldPlacementStartsAtTheWorldOrigin) {
    RectTransform& container = element("Content", canvasObject, {.5f, 1}, {.5f, 1}, {0, 1000}, {100, -200});
    // Container pivot in the world: (540 + 100, 1920 - 200).
    SceneObject* cell = scene().create("Cell");
    RectTransform& rt = RectTransform::of(*cell);
    EXPECT_EQ(cell->transform().position(), glm::vec3(0.0f));
    EXPECT_EQ(cell->transform().lossyScale(), glm::vec3(1.0f));

    // The cell sits at world (0, 0) and the container's pivot at (640, 1720), so staying in place
    // means a local position of (-640, -1720).
    rt.setParent(&container.object(), KeepWorld::Yes);
    expectNear(glm::vec2(cell->transform().position()), {0, 0}, "world placement kept");
    float x0 = rt.localPosition().x;
    EXPECT_NEAR(x0, -640.0f, 1e-3f);
    EXPECT_NEAR(rt.localPosition().y, -1720.0f, 1e-3f);

    // As the grids do: anchor at the container's top centre, then place from x0.
    rt.setAnchors({.5f, 1});
    rt.setLocalScale(glm::vec3(1.0f));
    rt.setLocalPosition({x0 * 0.5f, -500, 0});
    // The extra 500 go downwards because the pivot is on the top edge. The anchor point stays on
    // the pivot, which is also why the local and anchored positions are the same numbers here.
    container.setSizeDelta({0, 1500});
    expectNear(glm::vec2(rt.localPosition()), {x0 * 0.5f, -500}, "container pivot at its top: nothing moves");
    expectNear(rt.anchoredPosition(), {x0 * 0.5f, -500}, "anchored position");
}

TEST_F(RectTransformTest, EngineReparentKeepingWorldIsAdoptedBeforeTheParentChanges) {
    RectTransform& container = element("Content", canvasObject, {.5f, .5f}, {.5f, .5f}, {0, 1000}, {0, 0});
    SceneObject* cell = scene().create("Cell");
    RectTransform& rt = RectTransform::of(*cell);
    rt.setAnchors({.5f, 1});
    // This goes through the scene object and not through RectTransform::setParent, so the rect has
    // to pick up the new local position from the transform.
    cell->setParent(&container.object(), KeepWorld::Yes);  // the engine's own call
    // Local position now (-540, -960): 960 + 500 below the container's top (500 above its pivot).
    container.setSizeDelta({0, 2000});
    expectNear(rt.anchoredPosition(), {-540, -1460}, "anchored against the old top edge");
    // The top edge is now 1000 above the pivot: 1000 - 1460 = -460. Adopting the position only
    // after the growth would have left it at -960.
    expectNear(glm::vec2(rt.localPosition()), {-540, -460}, "moved with the top edge");
}

struct CanvasCase {
    glm::ivec2 screen;
    float scale;
    glm::vec2 rectSize;
};

// The expected scale is the smaller of width / 1080 and height / 1920, and the canvas rect is the
// screen divided by it. For 1920 x 1080 the ratios are 1.778 and 0.5625, so the rect is 1920 /
// 0.5625 = 3413.333 wide and 1080 / 0.5625 = 1920 high.
TEST(CanvasTest, ScalesFromTheReferenceResolution) {
    const CanvasCase cases[] = {
        {{1080, 1920}, 1.0f, {1080, 1920}},
        {{720, 1280}, 2.0f / 3.0f, {1080, 1920}},
        {{1440, 2560}, 4.0f / 3.0f, {1080, 1920}},
        {{1080, 2400}, 1.0f, {1080, 2400}},      // taller phone: more room at top and bottom
        {{1920, 1080}, 0.5625f, {3413.333f, 1920}},  // desktop window lying down
    };
    for (const CanvasCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        Log::setSink(nullptr);
        // Each case needs its own screen size, so the engine is built here and not by the fixture.
        // No UI system is added to it, hence the explicit refresh.
        Engine engine(ClockMode::Virtual, c.screen);
        SceneObject* root = engine.scene().create("Canvas");
        auto* canvas = root->addComponent<Canvas>();
        canvas->refresh(c.screen);
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f);
        expectNear(canvas->rectTransform().size(), c.rectSize, "canvas rect in reference units");

        // An element pinned to the top right ends on the screen's top right pixel.
        SceneObject* o = engine.scene().create("Corner", root);
        RectTransform& rt = RectTransform::of(*o);
        rt.setAnchors({1, 1});
        rt.setPivot({1, 1});
        rt.setSizeDelta({100, 100});
        rt.setAnchoredPosition({0, 0});
        expectNear(glm::vec2(rt.worldCorners()[2]), glm::vec2(c.screen), "upper right corner on screen");
        EXPECT_NEAR(rt.worldCorners()[2].x - rt.worldCorners()[0].x, 100.0f * c.scale, 1e-3f);
    }
}

TEST_F(RectTransformTest, ScreenChangeKeepsElementsOnTheirAnchors) {
    RectTransform& corner = element("Corner", canvasObject, {1, 1}, {1, 1}, {100, 100}, {-20, -20});
    expectNear(glm::vec2(corner.worldCorners()[2]), {1060, 1900}, "at 1080 x 1920");
    engine.setScreenSize({720, 1280});
    engine.step();  // the UI pass sizes the canvas for the new screen
    EXPECT_NEAR(canvas->scaleFactor(), 2.0f / 3.0f, 1e-5f);
    // The margin of 20 is in reference units and shrinks with the canvas: 20 * 2/3 = 13.33 pixels,
    // so the corner lands near (706.67, 1266.67).
    expectNear(glm::vec2(corner.worldCorners()[2]), {720 - 20 * 2.0f / 3.0f, 1280 - 20 * 2.0f / 3.0f}, "at 720 x 1280");
    expectNear(corner.anchoredPosition(), {-20, -20}, "anchored position kept");
}
