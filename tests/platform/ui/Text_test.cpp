/*
 * Checks how a Text component turns a string into positioned, textured quads, one for each line:
 * wrapping, shrinking to fit, alignment, sharing of line textures and rendering at the canvas
 * scale. The tests create an element in the middle of the canvas with text(), change its
 * properties and read the outcome through quadsOf() or layout(). Both must reflect the current
 * properties at once, since no test here steps the engine. The font comes from the Assets object
 * that SetUp puts into the engine's services.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/ui/Assets.h"
#include "platform/ui/GlyphCache.h"
#include "platform/ui/Text.h"

using namespace korva;
using korva::test::UiFixture;

class TextTest : public UiFixture {
protected:
    void SetUp() override {
        engine.services().assets = &assets;
        // A fatal failure in SetUp keeps the test body from running, so a missing font is reported
        // here and not as a string of layout errors.
        ASSERT_TRUE(assets.font(Assets::kDefaultFont)) << "Open Sans Bold is installed by scripts/setup";
    }
    // The box is centred on the canvas, at (540, 960) on the default screen; the alignment test
    // derives its expected edges from that.
    Text* text(const std::string& content, glm::vec2 size, int fontSize) {
        RectTransform& rt = element("Text", canvasObject, {.5f, .5f}, {.5f, .5f}, size, {0, 0});
        auto* t = rt.object().addComponent<Text>();
        t->setText(content);
        t->setFontSize(fontSize);
        return t;
    }
    std::vector<OverlayQuad> quadsOf(Text* t) {
        std::vector<OverlayQuad> out;
        // The quads share ownership of their textures, so whoever keeps the returned list keeps
        // the textures alive too.
        t->collectQuads(out, DrawContext{});
        return out;
    }
    Assets assets;
};

TEST_F(TextTest, UmlautsRenderIntoATexture) {
    Text* t = text("Größe ändern: Fußböden für Küche", {2000, 200}, 60);
    auto quads = quadsOf(t);
    ASSERT_EQ(quads.size(), 1u);
    ASSERT_TRUE(quads[0].texture);
    EXPECT_GT(quads[0].texture->width(), 200);
    EXPECT_GT(quads[0].texture->height(), 40);
    // Glyphs are white with alpha, tinted by the quad colour.
    bool inked = false;
    const auto& px = quads[0].texture->pixels();
    // Alpha is the last of four bytes per pixel, hence indices 3, 7, 11 and so on. Asking for more
    // than 200 demands a solid stroke and not just a faint edge.
    for (std::size_t i = 3; i < px.size(); i += 4) inked = inked || px[i] > 200;
    EXPECT_TRUE(inked);
    EXPECT_EQ(quads[0].color, t->color);
}

TEST_F(TextTest, WrappedAndBestFitTextStaysInsideItsRectangle) {
    struct Case {
        const char* text;
        glm::vec2 box;
        int fontSize;
        bool bestFit;
        std::size_t minLines;
    };
    // minLines is a lower bound because the exact breaks depend on the font's metrics. The first
    // text has one line break of its own, so 3 demands at least one wrap as well. The last box may
    // be too small for any line, hence 0.
    const Case cases[] = {
        {"Ihr aktueller Bodenbelag ist:\nSolvara Eiche Caucasus", {400, 600}, 45, false, 3},
        {"Derzeit nicht verfügbar", {400, 100}, 60, true, 1},
        {"Möchten Sie die neuen Bodenbeläge jetzt herunterladen? Das kann einige Minuten dauern.", {380, 200}, 45, true, 2},
        {"Donaudampfschifffahrtsgesellschaftskapitänsmütze", {300, 400}, 45, false, 2},  // one word wider than the box
        {"Viel zu viel Text für ein winziges Feld, auch bei kleinster Schrift nicht", {60, 20}, 40, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text* t = text(c.text, c.box, c.fontSize);
        if (c.bestFit) t->setBestFit(8);
        auto quads = quadsOf(t);
        EXPECT_GE(quads.size(), c.minLines);
        UiRect r = t->rectTransform().rect();
        // rect() is relative to the pivot, so adding the world position gives the screen
        // rectangle. That needs no scaling here because the canvas is at scale 1.
        glm::vec2 lo = glm::vec2(t->transform().position()) + r.min;
        glm::vec2 hi = lo + r.size;
        for (const OverlayQuad& q : quads)
            for (const glm::vec2& corner : q.corners) {
                EXPECT_GE(corner.x, lo.x - 0.01f);
                EXPECT_LE(corner.x, hi.x + 0.01f);
                // With a fixed font size the text may run over the box vertically, so the height
                // is checked only under best fit, while the width holds for both.
                if (c.bestFit) {
                    EXPECT_GE(corner.y, lo.y - 0.01f);
                    EXPECT_LE(corner.y, hi.y + 0.01f);
                }
            }
        if (c.bestFit) {
            EXPECT_LE(t->layout().fontSize, c.fontSize);
        }
        t->object().destroy();
        // Clears the element away before the next case, so the texts do not pile up on the canvas.
        scene().flushDestroyed();
    }
}

TEST_F(TextTest, BestFitTakesTheLargestSizeThatFits) {
    Text* t = text("Kurz", {1000, 400}, 80);
    t->setBestFit(10);
    EXPECT_EQ(t->layout().fontSize, 80) << "fits at full size";
    // Only the rectangle changes, so layout() has to notice the new width by itself. The height
    // stays ample, which makes the width the limit and lets the last check measure only that.
    t->rectTransform().setSizeDelta({150, 400});
    int shrunk = t->layout().fontSize;
    EXPECT_LT(shrunk, 80);
    EXPECT_LE(t->layout().width(), 150.0f);
    // One size more would not fit.
    Font& font = *t->font();
    EXPECT_GT(font.measure("Kurz", shrunk + 1).x, 150);
}

TEST_F(TextTest, AlignmentPlacesLinesInTheRectangle) {
    struct Case {
        TextAnchor anchor;
        int column, row;  // 0 left/top, 1 centre, 2 right/bottom
    };
    const Case cases[] = {{TextAnchor::UpperLeft, 0, 0},    {TextAnchor::UpperCenter, 1, 0},
                          {TextAnchor::MiddleCenter, 1, 1}, {TextAnchor::MiddleRight, 2, 1},
                          {TextAnchor::LowerLeft, 0, 2},    {TextAnchor::LowerRight, 2, 2}};
    Text* t = text("Favoriten", {800, 400}, 50);
    // The box spans x 140..940 and y 760..1160. As y points up, the top row is expected at centre
    // + 200.
    glm::vec2 centre(540, 960);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        t->setAlignment(c.anchor);
        auto quads = quadsOf(t);
        ASSERT_EQ(quads.size(), 1u);
        // Corner 0 is the lower left and corner 2 the upper right, so their mean is the middle of
        // the line.
        glm::vec2 lo = quads[0].corners[0], hi = quads[0].corners[2];
        if (c.column == 0) {
            EXPECT_NEAR(lo.x, centre.x - 400, 0.01f);
        }
        if (c.column == 1) {
            EXPECT_NEAR((lo.x + hi.x) / 2, centre.x, 0.01f);
        }
        if (c.column == 2) {
            EXPECT_NEAR(hi.x, centre.x + 400, 0.01f);
        }
        if (c.row == 0) {
            EXPECT_NEAR(hi.y, centre.y + 200, 0.01f);
        }
        if (c.row == 1) {
            EXPECT_NEAR((lo.y + hi.y) / 2, centre.y, 0.01f);
        }
        if (c.row == 2) {
            EXPECT_NEAR(lo.y, centre.y - 200, 0.01f);
        }
    }
}

TEST_F(TextTest, LinesAreSharedAndReleasedWhenTheTextChanges) {
    Text* a = text("Stern", {400, 100}, 45);
    Text* b = text("Stern", {400, 100}, 45);
    auto qa = quadsOf(a), qb = quadsOf(b);
    ASSERT_EQ(qa.size(), 1u);
    ASSERT_EQ(qb.size(), 1u);
    EXPECT_EQ(qa[0].texture, qb[0].texture) << "same line, same size, same font: one texture";

    std::weak_ptr<Texture> old = qa[0].texture;
    // The quad lists own the texture as well and have to go first, or the weak pointer could not
    // expire whatever the texts do.
    qa.clear();
    qb.clear();
    a->setText("Anders");
    b->setText("Auch anders");
    EXPECT_TRUE(old.expired()) << "nothing shows the old line any more";

    std::size_t live = Texture::liveCount();
    for (int i = 0; i < 50; ++i) {
        a->setText("Zeile " + std::to_string(i));
        quadsOf(a);
    }
    // Each pass replaces the line of the pass before, so only the last one, "Zeile 49", may add to
    // the earlier count.
    EXPECT_LE(Texture::liveCount(), live + 1) << "changing text does not pile up textures";
    EXPECT_EQ(a->heldTextures(), 1u);
}

TEST_F(TextTest, CanvasScaleRendersAtScreenPixelSize) {
    engine.setScreenSize({720, 1280});
    // No step runs here, so the canvas is refreshed by hand to bring its scale to 2/3 before the
    // text is laid out.
    canvas->refresh({720, 1280});
    Text* t = text("Heimwerkerblog", {1000, 200}, 60);
    auto quads = quadsOf(t);
    ASSERT_EQ(quads.size(), 1u);
    Font& font = *t->font();
    // The line is rendered at 60 * 2/3 = 40 and not scaled down from 60. The quad's height below
    // comes from the line height at 60 times 2/3 instead, so the two can differ by rounding in the
    // font metrics.
    EXPECT_EQ(quads[0].texture->height(), font.height(40)) << "60 reference units at scale 2/3";
    float onScreen = quads[0].corners[2].y - quads[0].corners[0].y;
    EXPECT_NEAR(onScreen, static_cast<float>(font.height(60)) * 2.0f / 3.0f, 0.01f);
}

TEST_F(TextTest, WithoutAFontNothingIsDrawnAndNothingCrashes) {
    // Cleared before the component is created, so it has no font from the start.
    engine.services().assets = nullptr;
    Text* t = text("Kein Font", {400, 100}, 45);
    EXPECT_TRUE(quadsOf(t).empty());
    EXPECT_TRUE(t->layout().lines.empty());
}
