/*
 * Builds single grid cells in a bare scene and checks their layout, picture, placeholder and
 * favourite star. The fixture's scene supplies the parent grid and an IMG2Sprite object, and
 * pictures are written into the fixture's picture folder before the cell that should show them is
 * built. A cell's star starts as an outline; colourStar then sets it from the favourites held in
 * SettingsProvider.
 */
#include "browser/FavoriteGridCell.h"

#include "browser/BrowserFixture.h"
#include "favourites/FavoriteButton.h"
#include "platform/ui/Assets.h"
#include "platform/IMG2Sprite.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace korva::test {
namespace {

class FavoriteGridCellTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        // The scene builder stores the new Content object in grid through the captured this, so
        // grid can be used only once the scene has been built. That is why SetUp loads the scene
        // and steps the engine before any test body runs.
        engine.registerScene("Raster", [this](Scene& s) {
            s.create("IMG2Sprite")->addComponent<IMG2Sprite>();
            grid = s.create("Content");
            RectTransform::of(*grid).setSizeDelta({1000.0f, 0.0f});
        });
        ASSERT_TRUE(engine.loadScene("Raster"));
        engine.step();
    }
    SceneObject* grid = nullptr;
};

TEST_F(FavoriteGridCellTest, CellCaptionAndStarAsTheGridsExpectThem) {
    // The file must exist before build is called. Its unequal sides, 64 by 32, would reveal
    // swapped or squared dimensions in the checks below.
    writePicture("Eiche Natur", 64, 32);
    FavoriteGridCellParts parts = FavoriteGridCell::build(*grid, "Eiche Natur", pictureFolder());
    SceneObject& cell = *parts.cell;
    EXPECT_EQ(cell.name(), "Eiche Natur");
    EXPECT_EQ(cell.parent(), grid);
    auto& rect = RectTransform::of(cell);
    EXPECT_EQ(rect.anchorMin(), glm::vec2(0.5f, 1.0f));
    EXPECT_EQ(rect.anchorMax(), glm::vec2(0.5f, 1.0f));
    EXPECT_EQ(rect.pivot(), glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(rect.sizeDelta(), glm::vec2(400.0f, 400.0f));
    EXPECT_FLOAT_EQ(parts.originOffset, 0.0f);
    ASSERT_NE(cell.getComponent<Button>(), nullptr);
    auto* picture = cell.getComponent<Image>();
    ASSERT_NE(picture->sprite, nullptr);
    EXPECT_EQ(picture->sprite->texture->width(), 64);
    EXPECT_EQ(picture->sprite->texture->height(), 32);
    EXPECT_EQ(picture->sprite->pivot, glm::vec2(0.0f));
    // A cell with a picture has no placeholder letter; the two exclude each other.
    EXPECT_EQ(cell.findChild("Platzhalter"), nullptr);

    SceneObject* caption = cell.findChild("Beschriftung");
    ASSERT_NE(caption, nullptr);
    auto& captionRect = RectTransform::of(*caption);
    EXPECT_EQ(captionRect.anchorMin(), glm::vec2(0.5f, 0.0f));
    // Caption and its band leave at least two thirds of the picture, the
    // floor part included, in view; the caption stays on the band.
    SceneObject* band = cell.findChild(FavoriteGridCell::kCaptionBandName);
    ASSERT_NE(band, nullptr);
    const float bandHeight = RectTransform::of(*band).sizeDelta().y;
    // The cell is 400 high, so the band may take at most about 133.
    EXPECT_LE(bandHeight, 400.0f / 3.0f);
    EXPECT_LT(band->siblingIndex(), caption->siblingIndex()) << "the band is drawn under the caption";
    // The caption is anchored to the cell's bottom edge, so its position counts upwards from
    // there. Adding and subtracting half its height gives its top and bottom edge, which must lie
    // between 0 and the band's height.
    const float captionTop = captionRect.anchoredPosition().y + captionRect.sizeDelta().y / 2.0f;
    EXPECT_LE(captionTop, bandHeight);
    EXPECT_GE(captionRect.anchoredPosition().y - captionRect.sizeDelta().y / 2.0f, 0.0f);
    auto* text = caption->getComponent<Text>();
    EXPECT_EQ(text->text(), "Eiche Natur");
    EXPECT_EQ(text->fontSize(), 45);
    EXPECT_EQ(text->alignment(), TextAnchor::MiddleCenter);
    EXPECT_NE(text->font(), nullptr);

    SceneObject* star = cell.findChild("Favorit_Button");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->parent(), &cell);
    auto& starRect = RectTransform::of(*star);
    EXPECT_EQ(starRect.anchorMin(), glm::vec2(1.0f, 1.0f));
    // Anchor and pivot are both the upper right corner, so position 0, 0 puts the star flush into
    // that corner of the cell.
    EXPECT_EQ(starRect.pivot(), glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(starRect.anchoredPosition(), glm::vec2(0.0f, 0.0f));
    EXPECT_NE(star->getComponent<FavoriteButton>(), nullptr);
    EXPECT_NE(star->getComponent<Button>(), nullptr);
    ASSERT_NE(star->getComponent<Image>()->sprite, nullptr);
    EXPECT_EQ(star->getComponent<Image>()->color, colors::white);
    // Caption and star do not overlap: the caption ends at the middle, the
    // star starts above it.
    EXPECT_GT(400.0f - FavoriteGridCell::kStarSize.y, 200.0f);
}

TEST_F(FavoriteGridCellTest, WithoutAPictureTheInitialStandsOnATile) {
    struct Case {
        std::string name, initial;
    };
    // No picture exists for these names, so each gets a letter: "eiche" is raised to "E", "Ähre
    // Blond" keeps its whole first character although that takes more than one byte in UTF-8, an
    // empty name gives "?", and "../Trick" gives its first dot.
    for (const Case& c : {Case{"eiche", "E"}, Case{"Ähre Blond", "Ä"}, Case{"", "?"}, Case{"../Trick", "."}}) {
        FavoriteGridCellParts parts = FavoriteGridCell::build(*grid, c.name, pictureFolder());
        EXPECT_FALSE(parts.hasPicture) << c.name;
        EXPECT_EQ(parts.image->sprite, nullptr) << c.name;
        EXPECT_EQ(parts.image->color, FavoriteGridCell::kPlaceholderTile) << c.name;
        SceneObject* letter = parts.cell->findChild("Platzhalter");
        ASSERT_NE(letter, nullptr) << c.name;
        EXPECT_EQ(letter->getComponent<Text>()->text(), c.initial) << c.name;
        // The letter lies over the cell, so it must not be a raycast target, or it could catch the
        // tap meant for the cell's button.
        EXPECT_FALSE(letter->getComponent<Text>()->raycastTarget);
    }
}

TEST_F(FavoriteGridCellTest, ANameWithAPathPartLoadsNoFileOutsideThePictureFolder) {
    writePicture("x", 8, 8);
    std::filesystem::create_directories(pictureFolder() + "sub");
    // The picture in the subfolder really exists, so the null result for "sub/inner" below comes
    // from the path part in the name and not from an absent file.
    writePicture("sub/inner", 8, 8);
    EXPECT_NE(FavoriteGridCell::loadPicture(pictureFolder(), "x"), nullptr);
    EXPECT_EQ(FavoriteGridCell::loadPicture(pictureFolder(), "sub/inner"), nullptr);
    EXPECT_EQ(FavoriteGridCell::loadPicture(pictureFolder(), "../KORVA_Pictures/x"), nullptr);
}

// Membership is exact text equality; the star follows it in colour and
// shape: filled orange for a favourite, the outline otherwise.
TEST_F(FavoriteGridCellTest, StarFollowsExactMembership) {
    // The trailing blank in "Buche " is deliberate: "Buche" without it must not count as a
    // favourite, just as "eiche" must not match "Eiche".
    SettingsProvider::GetInstance().SPFavoriten = {"Eiche", "Buche "};
    Assets& assets = *Engine::current().services().assets;
    SpritePtr filled = assets.sprite(FavoriteButton::kFilledSprite);
    SpritePtr outline = assets.sprite(FavoriteButton::kOutlineSprite);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(outline, nullptr);
    // With identical sprites the shape checks in the loop would pass whatever colourStar did.
    ASSERT_NE(filled, outline);
    struct Case {
        std::string name;
        bool favourite;
    };
    for (const Case& c : {Case{"Eiche", true}, Case{"eiche", false}, Case{"Buche", false}, Case{"Buche ", true}}) {
        FavoriteGridCellParts parts = FavoriteGridCell::build(*grid, c.name, pictureFolder());
        EXPECT_EQ(parts.starImage->sprite, outline) << "a new star starts as the outline";
        FavoriteGridCell::colourStar(*parts.star);
        EXPECT_EQ(parts.starImage->color, c.favourite ? FavoriteButton::kFavouriteColour : colors::white) << "'" << c.name << "'";
        EXPECT_EQ(parts.starImage->sprite, c.favourite ? filled : outline) << "'" << c.name << "'";
    }
}

}  // namespace
}  // namespace korva::test
