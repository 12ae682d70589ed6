/*
 * Drives a vertical ScrollRect through direct calls and simulated touches and checks how far its
 * content has moved. SetUp builds a masked panel with a content, one button cell and a footer; the
 * tests read the position through offset(), which is 0 at the top and grows as the content moves
 * up. Touches are given to the input, and engine steps then let the systems act on them. The
 * furthest offset is the depth of the lowest shown element below the content's top, less the
 * viewport's 1000.
 */
#include <functional>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/ScrollRect.h"

using namespace korva;
using korva::test::UiFixture;

// A 1000 x 1000 viewport centred on the screen (y 460..1460) holding a
// 3000 high content pinned to its top, filled to its bottom by a footer.
class ScrollRectTest : public UiFixture {
protected:
    void SetUp() override {
        Image* panel = image("Panel", canvasObject, {540, 960}, {1000, 1000});
        panel->object().addComponent<RectMask>();
        RectTransform& c = element("Content", &panel->object(), {.5f, 1}, {.5f, 1}, {1000, 3000}, {0, 0});
        content = &c;
        scroll = panel->object().addComponent<ScrollRect>();
        scroll->content = content;
        Image* cell = image("Cell", &c.object(), {500, 2800}, {400, 300});  // near the content's top
        cellButton = cell->object().addComponent<Button>();
        cellButton->onClick.addListener("Select", [this] { ++clicks; });
        // Its lower edge is the content's lower edge, which makes the scroll range 3000 - 1000 =
        // 2000 in the tests that leave both as they are.
        footer = &element("Footer", &c.object(), {.5f, 0}, {.5f, 0}, {1000, 10}, {0, 0});
        engine.step();
    }
    float offset() { return content->anchoredPosition().y; }

    RectTransform* content = nullptr;
    ScrollRect* scroll = nullptr;
    Button* cellButton = nullptr;
    RectTransform* footer = nullptr;
    int clicks = 0;
};

TEST_F(ScrollRectTest, ScrollingIsClampedToTheContent) {
    struct Step {
        float by, expected;
    };
    // The steps build on each other: 500 + 5000 is cut to 2000, 2000 - 300 gives 1700, and 1700 -
    // 9999 is cut to 0.
    const Step steps[] = {{500, 500}, {5000, 2000}, {-300, 1700}, {-9999, 0}};
    for (const Step& s : steps) {
        scroll->scrollBy({0, s.by});
        EXPECT_NEAR(offset(), s.expected, 1e-3f) << "after scrolling by " << s.by;
    }
    // The normalized position counts from the bottom: 0 is the end of the list, offset 2000, and
    // 0.5 is half the range, 1000.
    scroll->setVerticalNormalizedPosition(0.0f);
    EXPECT_NEAR(offset(), 2000.0f, 1e-3f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-4f);
    scroll->setVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(offset(), 1000.0f, 1e-3f);
}

TEST_F(ScrollRectTest, ShortContentStaysAtTheTop) {
    // The footer is anchored to the bottom and comes along, so the content ends 600 below its top.
    // That is less than the viewport's 1000 and leaves nothing to scroll.
    content->setSizeDelta({1000, 600});
    scroll->scrollBy({0, 300});
    EXPECT_NEAR(offset(), 0.0f, 1e-3f);
    content->setAnchoredPosition({0, -200});  // pushed down from outside
    engine.step();
    EXPECT_NEAR(offset(), 0.0f, 1e-3f) << "pulled back to the top on the next frame";
}

TEST_F(ScrollRectTest, DragScrollsCoastsAndStopsInsideTheLimits) {
    input.touchDown(0, {540, 700});
    engine.step();
    // Five moves of 60 pixels add up to 300, and at canvas scale 1 a pixel is one unit of content.
    for (int i = 1; i <= 5; ++i) {
        input.touchMove(0, {540, 700.0f + 60.0f * static_cast<float>(i)});
        engine.step();
    }
    EXPECT_TRUE(scroll->dragging());
    EXPECT_NEAR(offset(), 300.0f, 1e-3f) << "the content follows the finger";
    input.touchUp(0, {540, 1000});
    engine.step();
    EXPECT_FALSE(scroll->dragging());
    float released = offset();
    engine.step();
    EXPECT_GT(offset(), released) << "inertia carries it on";
    for (int i = 0; i < 600; ++i) engine.step();
    // Compared exactly, so the velocity has to be cut to zero in the end; merely fading to a tiny
    // value would fail.
    EXPECT_EQ(scroll->velocity(), glm::vec2(0.0f)) << "comes to rest";
    EXPECT_LE(offset(), 2000.0f + 1e-2f);
    EXPECT_GT(offset(), 300.0f);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ScrollRectTest, FlingAgainstTheEndStopsThere) {
    scroll->scrollBy({0, 1900});
    input.touchDown(0, {540, 500});
    engine.step();
    // The finger travels 900 with only 100 of the range left, so the limit is already met during
    // the drag and the release must not carry past it.
    input.touchMove(0, {540, 1400});
    engine.step();
    input.touchUp(0, {540, 1400});
    for (int i = 0; i < 120; ++i) engine.step();
    EXPECT_NEAR(offset(), 2000.0f, 1e-3f);
}

TEST_F(ScrollRectTest, TapOnACellClicksItAndDragOverItDoesNot) {
    // The cell lies at content y 2650..2950 of 3000: screen y 1110..1410.
    input.touchDown(0, {540, 1300});
    engine.step();
    input.touchUp(0, {540, 1300});
    engine.step();
    EXPECT_EQ(clicks, 1);

    input.touchDown(0, {540, 1300});
    engine.step();
    // The finger is still on the cell when it lifts, whether or not the cell has moved along by
    // 80, so the distance travelled is what separates this from a tap.
    input.touchMove(0, {540, 1380});
    engine.step();
    input.touchUp(0, {540, 1380});
    engine.step();
    EXPECT_EQ(clicks, 1) << "that was a scroll";
}

TEST_F(ScrollRectTest, ContentScrolledOutOfTheViewportIsClippedAndNotHit) {
    scroll->scrollBy({0, 500});  // the cell now at screen y 1610..1910, above the viewport
    std::vector<OverlayQuad> quads;
    ui.collectOverlay(quads, {1080, 1920});
    // Panel and cell are the two images; content and footer have none. The cell is wholly outside
    // the viewport yet still gives a quad, which carries the mask as x, y, width and height.
    ASSERT_EQ(quads.size(), 2u);
    ASSERT_TRUE(quads[1].clip);
    EXPECT_EQ(*quads[1].clip, glm::ivec4(40, 460, 1000, 1000));
    // This point is inside the cell's own rectangle but above the viewport's upper edge at 1460.
    EXPECT_TRUE(ui.raycast({540, 1700}).empty());
}

// The grids grow their containers by more than a row takes: the length ends
// at the lowest element shown, not at the container's bottom.
TEST_F(ScrollRectTest, LengthEndsAtTheLowestShownElement) {
    footer->object().setActive(false);
    // The lower edge is at 1300 - 150 = 1150, so the range becomes 1850 - 1000 = 850 while this is
    // the lowest shown element.
    Image* last = image("Last", &content->object(), {500, 1300}, {400, 300});  // 1850 below the top
    engine.step();

    // A hard swipe up, as on a long covering list, and let it coast out.
    input.touchDown(0, {540, 500});
    engine.step();
    for (int i = 1; i <= 4; ++i) {
        input.touchMove(0, {540, 500.0f + 220.0f * static_cast<float>(i)});
        engine.step();
    }
    input.touchUp(0, {540, 1380});
    for (int i = 0; i < 300; ++i) engine.step();
    EXPECT_NEAR(offset(), 850.0f, 1e-2f) << "the last cell's bottom meets the viewport's";

    struct Case {
        const char* what;
        std::function<void()> change;
        float scrollBy, expected;
    };
    // The cases run in order on one scene, each starting from what the one before left. Hiding
    // Last leaves Cell, which ends 350 below the top, so everything fits and the offset is 0.
    // Moving Last to y -500 puts its lower edge at -650, 3650 below the top, hence 2650.
    const Case cases[] = {
        {"wheel past the end", [] {}, 5000, 850},
        {"the last cell hidden pulls back to the top",
         [&] { last->object().setActive(false); }, 0, 0},
        {"a cell below the container's bottom stays reachable",
         [&] { RectTransform::of(last->object()).setAnchoredPosition({500, -500}); last->object().setActive(true); },
         9999, 2650},
        {"the footer fills to the container's bottom again",
         [&] { last->object().setActive(false); footer->object().setActive(true); }, 9999, 2000},
    };
    for (const Case& c : cases) {
        c.change();
        engine.step();
        scroll->scrollBy({0, c.scrollBy});
        engine.step();
        EXPECT_NEAR(offset(), c.expected, 1e-2f) << c.what;
    }
}
