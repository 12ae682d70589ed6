/*
 * Drives the editor scene through the buttons a user presses and compares the result with the
 * controller, the floor, the SettingsProvider singleton, the log and the stored favourites.
 * Entering the editor builds a new scene, while the singleton and the stored keys outlive it, so
 * the table tests reset them before entering and other tests check what is carried across. A press
 * changes mode, caption and settings at once. The planks, the indicator and the star's colour
 * follow on the next engine.step(), which is why several tests check both before and after a step.
 */
#include <algorithm>

#include "EditorSceneFixture.h"
#include "favourites/FavoriteButton.h"
#include "platform/ui/RectTransform.h"

namespace korva::test {
namespace {

using State = SettingsProvider::State;

class EditorController : public EditorSceneFixture {
protected:
    // setWatch and setPlace have no control of their own; everything else is
    // pressed on its button, so a wrong binding or a hidden control fails.
    void run(const std::string& step) {
        // These two names return before the press below; other step strings in a table must be the
        // exact name of a control.
        if (step == "setWatch") return controller->setWatch();
        if (step == "setPlace") return controller->setPlace();
        press(step);
    }

    // A missing "x_x" counts as not shown, so rows ending in EDIT need the object to exist. Child
    // 0 takes no part in the answer.
    bool editPartsShown() {
        SceneObject* centre = engine.scene().find("x_x");
        return centre && centre->child(1)->activeSelf() && centre->child(2)->activeSelf() &&
               centre->child(3)->activeSelf();
    }
};

// The steps run in order in a freshly entered editor, and the remaining fields describe what holds
// right after the last step, before another frame has run.
struct ModeCase {
    const char* label;
    std::vector<std::string> steps;
    State state;
    const char* logLine;  // last warning, "" when none
    bool mainShown;
    bool tickShown;
    // Selects the expected sprite as well as the text, so a row cannot ask for a caption and a
    // picture that disagree.
    const char* lockCaption;
    bool moveState;
};

// The lock button toggles moveState: the first press gives false and WATCH, the second gives true
// and PLACE. Mode and lock are otherwise separate. In "lock, edit, tick" the state goes WATCH,
// EDIT, PLACE while moveState stays at the false set by the first step.
const ModeCase kModeCases[] = {
    {"start", {}, State::DEFAULT, "", true, false, "Sperren", true},
    {"watch", {"setWatch"}, State::WATCH, "WATCH = WATCH", true, false, "Sperren", true},
    {"place", {"setPlace"}, State::PLACE, "PLACE = PLACE", true, false, "Sperren", true},
    {"edit", {"Erweitern"}, State::EDIT, "EDIT = EDIT", false, true, "Sperren", true},
    {"edit from watch", {"setWatch", "Erweitern"}, State::EDIT, "EDIT = EDIT", false, true, "Sperren", true},
    {"tick", {"Erweitern", "Hacken"}, State::PLACE, "PLACE = PLACE", true, false, "Sperren", true},
    {"lock before placing", {"Sperren"}, State::WATCH, "WATCH = WATCH", true, false, "Bewegen", false},
    {"lock and unlock", {"Sperren", "Sperren"}, State::PLACE, "PLACE = PLACE", true, false, "Sperren", true},
    // The tick leaves the lock as it was: the caption still offers to move.
    {"lock, edit, tick", {"Sperren", "Erweitern", "Hacken"}, State::PLACE, "PLACE = PLACE", true, false, "Bewegen",
     false},
    {"lock, edit, tick, unlock", {"Sperren", "Erweitern", "Hacken", "Sperren"}, State::PLACE, "PLACE = PLACE", true,
     false, "Sperren", true},
};

TEST_F(EditorController, ModesControlsAndLog) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.label);
        // The settings are process-wide, so without this a row that ends locked would pass
        // moveState = false on to the next row.
        SettingsProvider::resetForTests();
        enterEditor();
        // Cleared after entering, so that the last warning can come only from the steps; the
        // "start" row expects none.
        Log::clear();
        for (const auto& step : c.steps) run(step);

        EXPECT_EQ(controller->aktState, c.state);
        EXPECT_EQ(lastWarning(), c.logLine);
        // A request flag: running at least one step must raise it, and merely entering the editor
        // must not. It has to be read here, because the next frame takes it down again.
        EXPECT_EQ(floor->Changes, !c.steps.empty());
        for (const auto& name : mainControls()) EXPECT_EQ(shown(name), c.mainShown) << name;
        EXPECT_EQ(shown("Hacken"), c.tickShown);
        EXPECT_EQ(caption("Sperren"), c.lockCaption);
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        const char* sprite = std::string(c.lockCaption) == "Sperren" ? SceneController_04::kSpriteSperren
                                                                     : SceneController_04::kSpriteBewegen;
        EXPECT_EQ(imageSprite("Sperren"), assets.sprite(sprite));
        EXPECT_EQ(SettingsProvider::GetInstance().moveState, c.moveState);

        // The next frame the planks follow the mode and the request is done.
        engine.step();
        EXPECT_FALSE(floor->Changes);
        EXPECT_EQ(editPartsShown(), c.state == State::EDIT);
        // The indicator belongs to DEFAULT alone: even the "watch" row, which changes nothing in
        // the main controls, must hide it.
        EXPECT_EQ(shown("Indikator"), c.state == State::DEFAULT);
    }
}

// The mode lives with the scene and starts over, whereas the lock lives in the settings and must
// be shown correctly by a scene that did not set it.
TEST_F(EditorController, LockSurvivesLeavingAndReenteringTheEditor) {
    enterEditor();
    press("Sperren");
    ASSERT_FALSE(SettingsProvider::GetInstance().moveState);
    leaveToHome();

    enterEditor();
    EXPECT_EQ(controller->aktState, State::DEFAULT);
    EXPECT_FALSE(SettingsProvider::GetInstance().moveState);
    // The new scene offers what the next press does: unlocking.
    EXPECT_EQ(caption("Sperren"), "Bewegen");
    EXPECT_EQ(imageSprite("Sperren"), assets.sprite(SceneController_04::kSpriteBewegen));

    // This press has to invert the carried-over flag, false to true, and therefore ends in PLACE.
    // A controller that assumed an unlocked start would lock a second time and end in WATCH.
    press("Sperren");
    EXPECT_EQ(controller->aktState, State::PLACE);
    EXPECT_EQ(caption("Sperren"), "Sperren");
    EXPECT_TRUE(SettingsProvider::GetInstance().moveState);
}

TEST_F(EditorController, ResetRestoresTheDefaultCoveringAndKeepsFavouritesAndLock) {
    // The reference is taken once and still read after the reset, so the reset has to change this
    // object in place.
    auto& s = SettingsProvider::GetInstance();
    enterEditor();
    // All four values differ from the defaults expected below, so a reset that skipped one would
    // show. The title must be set before the star is pressed, since the star stores the current
    // title.
    s.aktKategorie = "19";
    s.aktTitle = "Flauschwerk Velours Sandstein";
    s.aktX = 4000;
    s.aktY = 5000;
    press("Star");
    press("Sperren");
    // A Ref turns false when its object is destroyed, which proves the scene was replaced; the raw
    // controller pointer could not tell.
    Ref<SceneController_04> before(controller);

    press("Zurücksetzen");
    enterEditor();
    EXPECT_FALSE(before) << "the scene was not built anew";
    EXPECT_EQ(s.aktKategorie, "1");
    EXPECT_EQ(s.aktTitle, "Solvara Eiche Caucasus");
    EXPECT_EQ(s.aktX, 1286);
    EXPECT_EQ(s.aktY, 194);
    // Still false from the press on "Sperren": the reset puts the covering and the mode back but
    // not the lock.
    EXPECT_FALSE(s.moveState);
    EXPECT_EQ(s.SPFavoriten, std::vector<std::string>{"Flauschwerk Velours Sandstein"});
    EXPECT_EQ(s.AnzahlFavoriten, 1);
    EXPECT_EQ(storedFavourites(), std::vector<std::string>{"Flauschwerk Velours Sandstein"});
    EXPECT_EQ(controller->aktState, State::DEFAULT);
}

// One press of the star with `title` as the current covering turns the `stored` list into `after`.
struct FavouriteCase {
    const char* label;
    std::vector<std::string> stored;
    std::string title;
    std::vector<std::string> after;
    bool favouriteAfter;
};

const FavouriteCase kFavouriteCases[] = {
    {"first favourite", {}, "A", {"A"}, true},
    {"appended at the end", {"A", "B"}, "C", {"A", "B", "C"}, true},
    {"only favourite removed", {"A"}, "A", {}, false},
    {"first of three removed", {"A", "B", "C"}, "A", {"B", "C"}, false},
    {"middle of three removed", {"A", "B", "C"}, "B", {"A", "C"}, false},
    {"case counts", {"eiche"}, "Eiche", {"eiche", "Eiche"}, true},
};

TEST_F(EditorController, FavouriteStarTogglesTheStoredKeys) {
    for (const FavouriteCase& c : kFavouriteCases) {
        SCOPED_TRACE(c.label);
        SettingsProvider::resetForTests();
        for (const auto& key : prefs->keys()) prefs->deleteKey(key);
        storeFavourites(c.stored);
        // Has to follow the reset, which would undo it, and precede the entry, because the star's
        // first colour is checked without another frame.
        SettingsProvider::GetInstance().aktTitle = c.title;
        enterEditor();
        auto* star = object("FavoriteStarButton")->getComponent<Image>();
        // An exact comparison, so with "eiche" stored the title "Eiche" starts out grey and the
        // press appends it as a second entry.
        const bool before = std::find(c.stored.begin(), c.stored.end(), c.title) != c.stored.end();
        EXPECT_EQ(star->color, before ? FavoriteButton::kFavouriteColour : controller->favGrau());

        press("Star");
        const auto& s = SettingsProvider::GetInstance();
        EXPECT_EQ(s.SPFavoriten, c.after);
        EXPECT_EQ(s.AnzahlFavoriten, static_cast<int>(c.after.size()));
        EXPECT_EQ(prefs->getInt("Fav_Anzahl"), static_cast<int>(c.after.size()));
        // Matters when the last favourite is removed: the count must be stored as 0, not dropped
        // together with the entries.
        EXPECT_TRUE(prefs->hasKey("Fav_Anzahl"));
        EXPECT_EQ(storedFavourites(), c.after);
        // No entry is left behind the stored count.
        for (std::size_t i = c.after.size(); i < std::max(c.after.size(), c.stored.size()) + 1; ++i)
            EXPECT_FALSE(prefs->hasKey("Fav_" + std::to_string(i))) << i;

        // The star shows the change from the next frame on.
        engine.step();
        EXPECT_EQ(star->color, c.favouriteAfter ? FavoriteButton::kFavouriteColour : controller->favGrau());
    }
}

// Loading must replace the list in the settings, which outlives the scene; appending to it would
// give four entries on the second entry.
TEST_F(EditorController, ReenteringTheEditorDoesNotDoubleTheFavourites) {
    storeFavourites({"A", "B"});
    enterEditor();
    leaveToHome();
    enterEditor();
    const auto& s = SettingsProvider::GetInstance();
    EXPECT_EQ(s.SPFavoriten, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(s.AnzahlFavoriten, 2);

    SettingsProvider::GetInstance().aktTitle = "C";
    press("Star");
    EXPECT_EQ(storedFavourites(), (std::vector<std::string>{"A", "B", "C"}));
    // Keys count from 0, so three favourites occupy Fav_0 to Fav_2.
    EXPECT_FALSE(prefs->hasKey("Fav_3"));
}

TEST_F(EditorController, IndicatorFollowsThePlaneFindersCurrentChild) {
    enterEditor();
    EXPECT_TRUE(shown("Indikator"));

    // An AR layer may put its own surface object in place of ours.
    SceneObject* finder = object("PlaneFinder");
    // Destruction takes effect during the following frame, so one step removes the child and the
    // next one runs entirely without it.
    finder->child(0)->destroy();
    engine.step();
    // Without a child nothing is looked up or touched.
    engine.step();
    EXPECT_EQ(controller->indikator(), nullptr);
    SceneObject* surface = engine.scene().create("Surface", finder);
    SceneObject* ring = engine.scene().create("Ring", surface);
    // Starts hidden, so that finding it active after a step proves the controller found the new
    // child and switched it on.
    ring->setActive(false);
    engine.step();
    EXPECT_TRUE(ring->activeSelf());
    EXPECT_EQ(controller->indikator(), ring);

    controller->setPlace();
    engine.step();
    EXPECT_FALSE(ring->activeSelf());
    controller->setWatch();
    engine.step();
    EXPECT_FALSE(ring->activeSelf());
}

TEST_F(EditorController, ClosingTheFavouritesEmptiesAndHidesThePanel) {
    enterEditor();
    EXPECT_FALSE(shown("FavoritenMenu"));
    press("Favoriten");
    EXPECT_TRUE(shown("FavoritenMenu"));

    SceneObject* content = object("Content");
    for (const char* name : {"A", "B", "C"}) engine.scene().create(name, content);
    // The cells hang under Content, but the height that grows with them belongs to its parent. The
    // test fills both by hand to stand for a long list.
    RectTransform& holder = RectTransform::of(*content->parent());
    holder.setSizeDelta({0.0f, 3200.0f});

    press("Favoriten Schließen");
    EXPECT_FALSE(shown("FavoritenMenu"));
    EXPECT_EQ(holder.sizeDelta(), glm::vec2(0.0f, 2000.0f));
    engine.step();
    // Checked after a step because the cells go with the frame, while the hiding and the height of
    // 2000 take effect at once.
    EXPECT_EQ(content->childCount(), 0u);

    // Empty: only the height is reset and the panel hidden.
    press("Favoriten");
    holder.setSizeDelta({0.0f, 2600.0f});
    controller->closeFavoriten();
    EXPECT_FALSE(shown("FavoritenMenu"));
    EXPECT_EQ(holder.sizeDelta(), glm::vec2(0.0f, 2000.0f));
}

TEST_F(EditorController, HintsOpenAndCloseWithTheQuestionMark) {
    enterEditor();
    EXPECT_FALSE(shown("Hinweise"));
    EXPECT_FALSE(shown("HinweiseAllgemein"));

    // The question mark hides itself while the hints are open, so the close button is what must
    // bring it back.
    press("Fragezeichen");
    EXPECT_TRUE(shown("Hinweise"));
    EXPECT_TRUE(shown("HinweiseAllgemein"));
    EXPECT_FALSE(shown("Fragezeichen"));

    press("Hinweise Schließen");
    EXPECT_FALSE(shown("Hinweise"));
    EXPECT_FALSE(shown("HinweiseAllgemein"));
    EXPECT_TRUE(shown("Fragezeichen"));
}

}  // namespace
}  // namespace korva::test
