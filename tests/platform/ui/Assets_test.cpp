/*
 * Loads named sprites and a font through Assets and checks that they hold usable data, then that a
 * missing name yields a null result and an error line. SetUp empties the shared log first, so the
 * counts and line positions checked in a test belong to that test.
 */
#include "platform/ui/Assets.h"

#include <gtest/gtest.h>

#include "platform/engine/Log.h"

using namespace korva;

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
    }
    Assets assets;
};

TEST_F(AssetsTest, TheAppsNamedSpritesAndFontLoad) {
    for (const char* name : {"Images/Stern", "btn_bewegen", "btn_fixirt_1", "Images/home", "close", "Images/pin"}) {
        SCOPED_TRACE(name);
        SpritePtr s = assets.sprite(name);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->texture->width(), 128);
        EXPECT_EQ(s->texture->height(), 128);
        EXPECT_EQ(s->name, name);
        // White glyph on transparent: the corner is clear, something in it is opaque white.
        EXPECT_EQ(s->texture->pixel(0, 0) & 0xFF, 0u);
        bool opaqueWhite = false;
        // Both loop conditions test the flag, so the first opaque white pixel ends the whole
        // search.
        for (int y = 0; y < 128 && !opaqueWhite; ++y)
            for (int x = 0; x < 128 && !opaqueWhite; ++x) opaqueWhite = s->texture->pixel(x, y) == 0xFFFFFFFFu;
        EXPECT_TRUE(opaqueWhite);
    }
    // Equal pointers: the second request returns the same sprite object, not an equal copy.
    EXPECT_EQ(assets.sprite("Images/Stern"), assets.sprite("Images/Stern")) << "cached";
    FontPtr font = assets.font("Fonts/OpenSans-Bold");
    ASSERT_TRUE(font);
    EXPECT_GT(font->measure("Ä", 40).x, 0);
    EXPECT_EQ(Log::errorCount(), 0u);
}

TEST_F(AssetsTest, MissingAssetGivesOneErrorLineNamingIt) {
    EXPECT_FALSE(assets.sprite("Images/Gibtsnicht"));
    // Asking again must stay silent: three failed lookups leave two lines, one for each missing
    // name.
    EXPECT_FALSE(assets.sprite("Images/Gibtsnicht"));
    EXPECT_FALSE(assets.font("Fonts/Gibtsnicht"));
    auto lines = Log::all();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_NE(lines[0].text.find("Images/Gibtsnicht"), std::string::npos);
    EXPECT_NE(lines[1].text.find("Fonts/Gibtsnicht"), std::string::npos);
}
