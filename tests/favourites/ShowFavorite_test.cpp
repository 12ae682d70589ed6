/*
 * Loads the favourites scene in the engine and checks its tiles, their stars and what a press
 * does. enter() fills the shared SettingsProvider list, loads the scene and runs one frame; the
 * tests then find tiles under the grid's content and press their buttons. A press that should
 * change the scene is followed by another engine.step() before the scene name is read. The list in
 * memory and the stored keys are separate inputs, and a test may fill either or both.
 */
#include "favourites/ShowFavorite.h"
#include "favourites/FavoriteButton.h"

#include "browser/BrowserFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/FavoritesScene.h"

namespace korva::test {
namespace {

class FavouritesScene : public BrowserFixture {
protected:
    // ASSERT_TRUE leaves only this function, so each test asks HasFatalFailure() afterwards and
    // stops before grid() looks for a scene that did not load.
    void enter(std::vector<std::string> favourites) {
        auto& s = SettingsProvider::GetInstance();
        s.SPFavoriten = std::move(favourites);
        // Read from the new place: favourites has been moved from, so its own size no longer
        // counts.
        s.AnzahlFavoriten = static_cast<std::int32_t>(s.SPFavoriten.size());
        engine.registerScene(FavoritesScene::kName, FavoritesScene::build);
        ASSERT_TRUE(engine.loadScene(FavoritesScene::kName));
        engine.step();
    }
    // Looked up anew on each call, so it stays right when a test loads the scene again; it needs a
    // loaded scene.
    ShowFavorite& grid() { return *engine.scene().find("ShowFavorite")->getComponent<ShowFavorite>(); }
    SceneObject& content() { return *grid().Content; }
    static glm::vec4 star(SceneObject& cell) { return cell.findChild("Favorit_Button")->getComponent<Image>()->color; }
};

TEST_F(FavouritesScene, FourFavouritesTwoRows) {
    writePicture("Velours", 40, 40);
    enter({"Velours", "Schlinge", "Eiche", "Buche"});
    if (HasFatalFailure()) return;
    auto built = cells(content());
    ASSERT_EQ(built.size(), 4u);
    // Rows fill from the left in two columns at x -250 and 250, and the second row lies 500 lower:
    // the third tile is back at -250, at y -1000.
    expectAt(*built[0], {-250.0f, -500.0f}, "1");
    expectAt(*built[1], {250.0f, -500.0f}, "2");
    expectAt(*built[2], {-250.0f, -1000.0f}, "3");
    expectAt(*built[3], {250.0f, -1000.0f}, "4");
    EXPECT_FLOAT_EQ(heightOf(*content().parent()), 600.0f + 510.0f);
    EXPECT_EQ(countLog("Check If Favorite", LogLevel::Warning), 4u);
    for (SceneObject* cell : built) EXPECT_EQ(star(*cell), FavoriteButton::kFavouriteColour) << cell->name();
    // Only Velours got a picture file, so its tile has a sprite and the next one has none.
    EXPECT_NE(built[0]->getComponent<Image>()->sprite, nullptr);
    EXPECT_EQ(built[1]->getComponent<Image>()->sprite, nullptr);
    EXPECT_TRUE(built[0]->getComponent<Button>()->onClick.hasListener(ShowFavorite::kOpenHandler));
    EXPECT_EQ(engine.scene().find("Favoriten Leer"), nullptr);
}

// After a restart nothing has read the stored favourites yet (the editor
// does, at its start): the scene must not look as if they were lost.
TEST_F(FavouritesScene, StoredFavouritesShowAfterARestartWithoutAnEditorVisit) {
    Preferences& prefs = *engine.services().prefs;
    prefs.setInt("Fav_Anzahl", 2);
    prefs.setString("Fav_0", "Velours");
    prefs.setString("Fav_1", "Schlinge");
    enter({"Velours"});  // already listed by an earlier load: not listed twice
    if (HasFatalFailure()) return;
    auto built = cells(content());
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(SettingsProvider::GetInstance().SPFavoriten, (std::vector<std::string>{"Velours", "Schlinge"}));
}

// After a restart the list in memory is empty; only the stored names decide.
TEST_F(FavouritesScene, TheNoFavouritesTextShowsOnlyWhenThereAreNone) {
    struct Case {
        const char* what;
        std::vector<std::string> stored;
        bool hint;
    };
    const Case cases[] = {
        {"restart with two stored", {"Velours", "Schlinge"}, false},
        {"restart with none stored", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share one fixture, so the names the first one loaded must go from memory
        // before the second.
        SettingsProvider::resetForTests();
        Preferences& prefs = *engine.services().prefs;
        // In the second case Fav_0 and Fav_1 still hold the names from the first; the count of 0
        // alone makes them no favourites.
        prefs.setInt("Fav_Anzahl", static_cast<int>(c.stored.size()));
        for (std::size_t i = 0; i < c.stored.size(); ++i) prefs.setString("Fav_" + std::to_string(i), c.stored[i]);
        enter({});
        if (HasFatalFailure()) return;
        EXPECT_EQ(cells(content()).size(), c.stored.size());
        EXPECT_EQ(engine.scene().find("Favoriten Leer") != nullptr, c.hint);
        EXPECT_EQ(engine.scene().find("Favoriten Hinweis") != nullptr, !c.hint) << "the tap hint only with tiles";
        if (c.stored.empty()) {
            EXPECT_FLOAT_EQ(heightOf(*content().parent()), 600.0f);
        }
    }
}

TEST_F(FavouritesScene, ATileOpensTheEditorWithItsCovering) {
    engine.services().prefs->setString(
        "JSDatensatz2",
        R"([{"bodenbelag_name": "Eiche", "bodenbelag_category": "1", "bodenbelag_size_width": "1286", "bodenbelag_size_height": "194"},
            {"bodenbelag_name": "Velours", "bodenbelag_category": "19", "bodenbelag_size_width": "400", "bodenbelag_size_height": "500"}])");
    // Weg is a favourite with no entry in the catalogue above, so its tile is built but cannot
    // open the editor.
    enter({"Eiche", "Velours", "Weg"});
    if (HasFatalFailure()) return;
    auto& s = SettingsProvider::GetInstance();

    // A name the stored list does not know keeps the person here and says why.
    ASSERT_TRUE(content().findChild("Weg")->getComponent<Button>()->press());
    engine.step();
    EXPECT_EQ(engine.sceneName(), FavoritesScene::kName);
    EXPECT_TRUE(logged("Favorit nicht im gespeicherten Katalog: Weg", LogLevel::Warning));
    SceneObject* tip = engine.scene().find("Favoriten Hinweis Text");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->getComponent<Text>()->text(), "„Weg“ gibt es nicht mehr im Katalog.");
    EXPECT_EQ(s.aktTitle, "Solvara Eiche Caucasus");

    ASSERT_TRUE(content().findChild("Velours")->getComponent<Button>()->press());
    engine.step();
    EXPECT_EQ(engine.sceneName(), "04_EditorScene");
    EXPECT_EQ(s.aktTitle, "Velours");
    EXPECT_EQ(s.aktKategorie, "19");
    // The catalogue keeps sizes as text; "400" and "500" arrive as numbers, while the category
    // stays text.
    EXPECT_EQ(s.aktX, 400);
    EXPECT_EQ(s.aktY, 500);
}

TEST_F(FavouritesScene, StarTwiceMovesTheFavouriteToTheEndAndStoresIt) {
    enter({"Velours", "Schlinge", "Eiche"});
    if (HasFatalFailure()) return;
    auto& s = SettingsProvider::GetInstance();
    // Taking a name off the list does not rebuild the grid: this tile and its button stay usable,
    // which is how the second press can put Velours back, now at the end.
    SceneObject& velours = *content().findChild("Velours");
    auto* button = velours.findChild("Favorit_Button")->getComponent<Button>();
    ASSERT_TRUE(button->press());
    EXPECT_EQ(star(velours), colors::white);
    EXPECT_EQ(s.SPFavoriten, (std::vector<std::string>{"Schlinge", "Eiche"}));
    ASSERT_TRUE(button->press());
    EXPECT_EQ(star(velours), FavoriteButton::kFavouriteColour);
    EXPECT_EQ(s.SPFavoriten, (std::vector<std::string>{"Schlinge", "Eiche", "Velours"}));
    Preferences& prefs = *engine.services().prefs;
    EXPECT_EQ(prefs.getInt("Fav_Anzahl"), 3);
    EXPECT_EQ(prefs.getString("Fav_0"), "Schlinge");
    EXPECT_EQ(prefs.getString("Fav_2"), "Velours");
    // The grid points at the shared list and holds no copy, so it follows each toggle.
    EXPECT_EQ(grid().FavoritenNamen, &s.SPFavoriten);
    EXPECT_EQ(cells(content()).size(), 3u);
}

TEST_F(FavouritesScene, BackControlGoesHome) {
    enter({"Velours"});
    if (HasFatalFailure()) return;
    Button* back = nullptr;
    // Several objects may carry this name; the last one found is used.
    for (SceneObject* o : engine.scene().findAllNamed("Zurück")) back = o->getComponent<Button>();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->onClick.hasListener("goToHome"));
    ASSERT_TRUE(back->press());
    engine.step();
    EXPECT_EQ(engine.sceneName(), "03_Home");
}

}  // namespace
}  // namespace korva::test
