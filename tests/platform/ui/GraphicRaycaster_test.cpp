/*
 * Sets up four overlapping images and checks that hit testing and overlay drawing follow the same
 * hierarchy: hits are listed front to back, quads back to front. Hiding, masks, groups and canvas
 * order are then changed on that scene. The tests don't step the engine between a change and a
 * query, so both queries must work from the current state. Within a test the changes add up, and
 * later expectations depend on earlier ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/RectMask.h"

using namespace korva;
using korva::test::UiFixture;

namespace {
// Keeps the order of the hits, so an expected list checks depth as well as membership.
std::vector<std::string> names(const std::vector<RaycastResult>& hits) {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h.object->name());
    return out;
}
}  // namespace

class RaycastTest : public UiFixture {
protected:
    // On screen A spans x 300..700, B 400..800 and C 450..550, so all of them and the background
    // meet at (500, 500).
    void SetUp() override {
        back = image("Back", canvasObject, {540, 960}, {1080, 1920});
        a = image("A", canvasObject, {500, 500}, {400, 400});
        c = image("C", &a->object(), {200, 200}, {100, 100});  // centred in A
        b = image("B", canvasObject, {600, 500}, {400, 400});  // later sibling over A
    }
    std::vector<std::string> at(glm::vec2 p) { return names(GraphicRaycaster::raycast(scene(), p)); }

    Image *back, *a, *b, *c;
};

TEST_F(RaycastTest, FrontToBackByHierarchyOrder) {
    using V = std::vector<std::string>;
    // A child is in front of its parent, but a later sibling of the parent is in front of the
    // whole subtree: B comes before C.
    EXPECT_EQ(at({500, 500}), (V{"B", "C", "A", "Back"}));
    EXPECT_EQ(at({320, 500}), (V{"A", "Back"}));  // left of B, outside C
    EXPECT_EQ(at({10, 10}), (V{"Back"}));
    EXPECT_TRUE(at({-5, 10}).empty()) << "off screen";
}

TEST_F(RaycastTest, HiddenDisabledTransparentAndNonTargetsAreNotHit) {
    using V = std::vector<std::string>;
    b->object().setActive(false);
    EXPECT_EQ(at({500, 500}), (V{"C", "A", "Back"}));
    // Switches off the image component while its object stays active; that alone removes the hit.
    c->setEnabled(false);
    EXPECT_EQ(at({500, 500}), (V{"A", "Back"}));
    c->setEnabled(true);
    a->object().addComponent<CanvasGroup>()->alpha = 0.0f;  // A and its child C
    EXPECT_EQ(at({500, 500}), (V{"Back"}));
    back->raycastTarget = false;
    EXPECT_TRUE(at({500, 500}).empty());
}

TEST_F(RaycastTest, HigherSortOrderCanvasIsInFrontAndDrawsLater) {
    SceneObject* popupRoot = scene().create("Popup");
    auto* popup = popupRoot->addComponent<Canvas>();
    popup->sortOrder = 5;
    // No frame runs before the query, so the new canvas is given its screen size by hand.
    popup->refresh({1080, 1920});
    image("Dialog", popupRoot, {500, 500}, {100, 100}, glm::vec4(1, 0, 0, 1));
    canvas->sortOrder = 1;

    EXPECT_EQ(at({500, 500}).front(), "Dialog");
    std::vector<OverlayQuad> quads;
    ui.collectOverlay(quads, {1080, 1920});
    // The four images from SetUp plus the dialog.
    ASSERT_EQ(quads.size(), 5u);
    EXPECT_EQ(quads.back().color, glm::vec4(1, 0, 0, 1)) << "the popup canvas draws after the main one";
}

TEST_F(RaycastTest, QuadsComeInDrawOrderWithTheirPixels) {
    // The red values serve as tags that rise in the expected draw order: Back, A, C, B.
    back->color = glm::vec4(0.1f, 0, 0, 1);
    a->color = glm::vec4(0.2f, 0, 0, 1);
    c->color = glm::vec4(0.3f, 0, 0, 1);
    b->color = glm::vec4(0.4f, 0, 0, 1);
    std::vector<OverlayQuad> quads;
    ui.collectOverlay(quads, {1080, 1920});
    ASSERT_EQ(quads.size(), 4u);
    std::vector<float> order;
    for (auto& q : quads) order.push_back(q.color.r);
    EXPECT_EQ(order, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    // A: 400 x 400 around (500, 500).
    EXPECT_EQ(quads[1].corners[0], glm::vec2(300, 300));
    // Corners 0 and 2 are diagonal: 500 - 200 = 300 and 500 + 200 = 700.
    EXPECT_EQ(quads[1].corners[2], glm::vec2(700, 700));
    EXPECT_FALSE(quads[1].texture);
}

TEST_F(RaycastTest, MaskClipsDrawingAndHits) {
    a->object().addComponent<RectMask>();
    // C moved so it pokes out of A's right edge (A spans x 300..700).
    c->rectTransform().setAnchoredPosition({400, 200});  // x 350..450 of A's 0..400: screen 650..750
    EXPECT_EQ(at({720, 500}).front(), "B") << "the part of C outside the mask is not hit";
    b->object().setActive(false);
    EXPECT_EQ(at({720, 500}), (std::vector<std::string>{"Back"}));
    EXPECT_EQ(at({680, 500}).front(), "C");

    std::vector<OverlayQuad> quads;
    ui.collectOverlay(quads, {1080, 1920});
    // B is hidden, which leaves Back, A and C, with C last.
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FALSE(quads[0].clip);
    ASSERT_TRUE(quads[2].clip);
    // The clip is x, y, width and height, not two corners: A's area from 300 to 700 becomes 300,
    // 300, 400, 400.
    EXPECT_EQ(*quads[2].clip, glm::ivec4(300, 300, 400, 400));
}

TEST_F(RaycastTest, CanvasGroupAlphaFadesTheSubtree) {
    a->object().addComponent<CanvasGroup>()->alpha = 0.5f;
    a->color = glm::vec4(1, 1, 1, 0.8f);
    std::vector<OverlayQuad> quads;
    ui.collectOverlay(quads, {1080, 1920});
    ASSERT_EQ(quads.size(), 4u);
    // The group's alpha multiplies the image's own: 0.8 * 0.5 = 0.4. C is fully opaque itself and
    // ends at 0.5.
    EXPECT_FLOAT_EQ(quads[1].color.a, 0.4f);
    EXPECT_FLOAT_EQ(quads[2].color.a, 0.5f) << "child C";
    EXPECT_FLOAT_EQ(quads[3].color.a, 1.0f) << "sibling B is outside the group";
}
