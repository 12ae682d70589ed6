/*
 * Opens the favourites panel in an editor with a small made-up catalogue and checks its cells, its
 * layout and what tapping a cell or its star does. Favourites go into the stored keys first,
 * entering the editor loads them into the process-wide settings, and opening the panel builds one
 * cell per name. The panel reads that settings list directly. Closing it empties the grid, so the
 * next opening builds the cells again.
 */
#include "favourites/FavoritenController.h"
#include "favourites/FavoriteButton.h"

#include "browser/EditorChooser.h"
#include "platform/ui/Color.h"

namespace korva::test {
namespace {

class FavouritesPanel : public EditorChooser {
protected:
    // Must run before anything else in a test, because the other helpers look up objects of the
    // entered editor without checking that they exist.
    void enter(std::vector<std::string> favourites) {
        auto& s = SettingsProvider::GetInstance();
        // Written before enterEditor, which reads them: Fav_0 upwards for the names and Fav_Anzahl
        // for how many there are.
        for (std::size_t i = 0; i < favourites.size(); ++i)
            engine.services().prefs->setString("Fav_" + std::to_string(i), favourites[i]);
        engine.services().prefs->setInt("Fav_Anzahl", static_cast<int>(favourites.size()));
        enterEditor(list({category("19", "Teppichboden")}),
                    list({covering("Velours", "19", 4000, 5000), covering("Schlinge", "19", 5000, 4000),
                          covering("Eiche", "1", 1286, 194)}));
        // A failed ASSERT leaves only the function it stands in, so this helper and the tests
        // calling it each have to check and return themselves.
        if (HasFatalFailure()) return;
        ASSERT_EQ(s.SPFavoriten, favourites);
    }
    FavoritenController& panel() { return *find("FavoritenMenu").getComponent<FavoritenController>(); }
    SceneObject& grid() { return *panel().Content; }
    SceneObject& menu() { return find("FavoritenMenu"); }
    // The editor's own control, which opens the panel and fills it.
    void open() { ASSERT_TRUE(click(find("Favoriten"))); }
};

TEST_F(FavouritesPanel, NoFavouritesNoCells) {
    enter({});
    if (HasFatalFailure()) return;
    open();
    EXPECT_TRUE(menu().activeSelf());
    EXPECT_TRUE(cells(grid()).empty());
    // Compares addresses: the panel must point at the settings' own list, as a copy would miss
    // later changes.
    EXPECT_EQ(panel().FavoritenNamen, &SettingsProvider::GetInstance().SPFavoriten);
}

// An empty panel says how favourites come about, and only while it is empty.
TEST_F(FavouritesPanel, AnEmptyPanelSaysHowToMarkOneAndGoesQuietOnceThereIsOne) {
    enter({});
    if (HasFatalFailure()) return;
    open();
    // The reference is used again after closing and reopening, so the note must not be among the
    // children that closing destroys.
    SceneObject& note = find("Favoriten Leer");
    EXPECT_TRUE(note.activeInHierarchy());
    EXPECT_EQ(note.getComponent<Text>()->text(), "Noch keine Favoriten.\nMarkieren Sie einen Bodenbelag mit dem Stern.");
    ASSERT_TRUE(click(find("Favoriten Schließen")));
    ASSERT_TRUE(click(find("Star")));  // the laid covering becomes a favourite
    open();
    EXPECT_EQ(cells(grid()).size(), 1u);
    EXPECT_FALSE(note.activeInHierarchy());
}

TEST_F(FavouritesPanel, ThreeFavouritesTwoRowsAndOneGrowth) {
    enter({"Velours", "Schlinge", "Eiche"});
    if (HasFatalFailure()) return;
    // Taken before opening, because filling the grid is what changes the height.
    const float before = heightOf(*grid().parent());
    open();
    auto built = cells(grid());
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[0]->name(), "Velours");
    // Two columns at x -250 and 250, with rows 500 apart: the third cell returns to the left
    // column one row down, at -1000.
    expectAt(*built[0], {-250.0f, -500.0f}, "first");
    expectAt(*built[1], {250.0f, -500.0f}, "second");
    expectAt(*built[2], {-250.0f, -1000.0f}, "third");
    // Three cells add 600 once, not once per cell.
    EXPECT_FLOAT_EQ(heightOf(*grid().parent()), before + 600.0f);
    EXPECT_TRUE(logged("2", LogLevel::Info));
    for (SceneObject* cell : built) EXPECT_EQ(starColour(*cell), FavoriteButton::kFavouriteColour) << cell->name();
}

// The side column's control shows the star every favourite shows.
TEST_F(FavouritesPanel, TheSideColumnsStarLooksLikeAFavouritesStar) {
    enter({"Velours"});
    if (HasFatalFailure()) return;
    open();
    auto built = cells(grid());
    ASSERT_EQ(built.size(), 1u);
    Image* favourite = starOf(*built[0])->getComponent<Image>();
    Image* side = find("Favoriten Icon").getComponent<Image>();
    EXPECT_EQ(side->color, favourite->color);
    EXPECT_EQ(side->color, FavoriteButton::kFavouriteColour);
    // Two missing sprites would compare equal below, so one has to be known to exist.
    ASSERT_NE(side->sprite, nullptr);
    EXPECT_EQ(side->sprite, favourite->sprite);
}

// The first tiles start just under the title: no blank band between.
TEST_F(FavouritesPanel, TheFirstRowStartsJustUnderTheTitle) {
    enter({"Velours", "Schlinge"});
    if (HasFatalFailure()) return;
    open();
    auto built = cells(grid());
    ASSERT_EQ(built.size(), 2u);
    auto title = RectTransform::of(find("Favoriten Titel")).worldCorners();
    // Corner 0 is at the bottom and corner 2 at the top, with y growing upwards. A cell's top must
    // therefore not exceed the title's bottom, and the gap must stay under 30 percent of the
    // title's height.
    const float titleBottom = title[0].y, titleHeight = title[2].y - title[0].y;
    for (SceneObject* cell : built) {
        const float top = RectTransform::of(*cell).worldCorners()[2].y;
        EXPECT_LE(top, titleBottom) << cell->name() << " under the title, not over it";
        EXPECT_LT(titleBottom - top, titleHeight * 0.3f) << cell->name();
    }
}

// A tapped cell applies the covering, hides and empties the panel; the next
// opening fills it anew from the current favourites.
TEST_F(FavouritesPanel, TappingACellAppliesTheCoveringAndClosesThePanel) {
    enter({"Velours", "Schlinge"});
    if (HasFatalFailure()) return;
    open();
    ASSERT_TRUE(click(*grid().findChild("Schlinge")));
    const auto& s = SettingsProvider::GetInstance();
    EXPECT_EQ(s.aktTitle, "Schlinge");
    EXPECT_EQ(s.aktKategorie, "19");
    EXPECT_EQ(s.aktX, 5000);
    EXPECT_FALSE(menu().activeSelf());
    EXPECT_TRUE(floor().Changes);
    // Cleared after the click, so the "Update()" line looked for below has to come from the next
    // frame.
    Log::clear();
    engine.step();
    // The panel is hidden at once, but its cells are gone only after the frame has run.
    EXPECT_EQ(grid().childCount(), 0u);
    EXPECT_FLOAT_EQ(heightOf(*grid().parent()), 2000.0f);
    EXPECT_TRUE(logged("Update()", LogLevel::Info));

    open();
    // Two again and not four: the old cells must not remain beside the new ones.
    EXPECT_EQ(cells(grid()).size(), 2u);
}

TEST_F(FavouritesPanel, AFavouriteNoLongerInTheCatalogueChangesNothingButCloses) {
    enter({"Velours", "Ausgelaufen"});
    if (HasFatalFailure()) return;
    open();
    SceneObject* gone = grid().findChild("Ausgelaufen");
    ASSERT_NE(gone, nullptr);
    // The name still gets a cell although the catalogue has no covering for it; the cell carries a
    // placeholder.
    EXPECT_NE(gone->findChild("Platzhalter"), nullptr);
    ASSERT_TRUE(click(*gone));
    const auto& s = SettingsProvider::GetInstance();
    EXPECT_EQ(s.aktTitle, "Solvara Eiche Caucasus");
    EXPECT_EQ(s.aktKategorie, "1");
    EXPECT_FALSE(menu().activeSelf());
    // Closing through such a cell leaves the unknown name in the list, in its old place.
    EXPECT_EQ(s.SPFavoriten, (std::vector<std::string>{"Velours", "Ausgelaufen"}));
}

// A star tapped off leaves its cell; tapped again the name goes to the end,
// and the panel keeps reading the one process-wide list.
TEST_F(FavouritesPanel, StarTogglesKeepTheCellAndTheSameList) {
    enter({"Velours", "Schlinge"});
    if (HasFatalFailure()) return;
    open();
    auto& s = SettingsProvider::GetInstance();
    // Held across both taps, which relies on a star toggle not rebuilding the grid.
    SceneObject& velours = *grid().findChild("Velours");
    ASSERT_TRUE(click(*starOf(velours)));
    EXPECT_EQ(starColour(velours), colors::white);
    EXPECT_EQ(s.SPFavoriten, (std::vector<std::string>{"Schlinge"}));
    EXPECT_EQ(cells(grid()).size(), 2u);
    ASSERT_TRUE(click(*starOf(velours)));
    EXPECT_EQ(s.SPFavoriten, (std::vector<std::string>{"Schlinge", "Velours"}));
    // Removing "Velours" moves "Schlinge" up to index 0, so the name added again is stored at
    // index 1.
    EXPECT_EQ(engine.services().prefs->getString("Fav_1"), "Velours");
    EXPECT_EQ(panel().FavoritenNamen, &s.SPFavoriten);
    EXPECT_TRUE(menu().activeSelf());
}

}  // namespace
}  // namespace korva::test
