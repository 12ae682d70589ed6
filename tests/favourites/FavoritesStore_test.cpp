/*
 * Runs the favourites store against a preferences file on disk and compares three places: the list
 * and count in SettingsProvider, the stored Fav_ keys and the older Favorite_ keys. A test seeds
 * keys with storeCurrent or storeOlder, builds a store on prefs, drives loads and toggles, and
 * reads both sides back through state(), stored() and entryKeys(). The SettingsProvider singleton
 * outlives a test, so the fixture resets it before and after; the same reset inside a test stands
 * for an app restart, because the preferences survive it.
 */
#include "favourites/FavoritesStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "favourites/FavoriteButton.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "shell/SettingsProvider.h"

using namespace korva;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

class FavoritesStoreTest : public ::testing::Test {
protected:
    // The directory carries the running test's name, so two tests of this suite never share a
    // preferences file. It is emptied before the file is opened, or keys from an earlier run would
    // count as stored favourites.
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        SettingsProvider::resetForTests();
        fs::path dir = fs::path(KORVA_BINARY_DIR) / "test-output" / "favourites" /
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        prefs = Preferences::open((dir / "preferences.sqlite").string());
    }
    void TearDown() override { SettingsProvider::resetForTests(); }

    SettingsProvider& state() { return SettingsProvider::GetInstance(); }

    // Writes the keys directly, past the store, to play an earlier run: {"A", "B"} gives
    // Fav_Anzahl 2, Fav_0 A and Fav_1 B. Keys beyond a shorter list are not removed.
    void storeCurrent(const Names& names) {
        prefs->setInt("Fav_Anzahl", static_cast<int>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i) prefs->setString("Fav_" + std::to_string(i), names[i]);
    }
    void storeOlder(const Names& names) {
        prefs->setInt("Favorite_Count", static_cast<int>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i) prefs->setString("Favorite_" + std::to_string(i), names[i]);
    }
    // The stored favourites as the next load would see them, and every
    // "Fav_" key that exists, so a stale entry left behind shows.
    Names stored() const {
        Names out;
        // Only the count bounds this read, so an entry left beyond it stays out of sight here;
        // entryKeys() is the check that finds it.
        for (int i = 0; i < prefs->getInt("Fav_Anzahl"); ++i) out.push_back(prefs->getString("Fav_" + std::to_string(i)));
        return out;
    }
    std::vector<std::string> entryKeys() const {
        std::vector<std::string> keys;
        for (const auto& k : prefs->keys())
            if (k.rfind("Fav_", 0) == 0 && k != "Fav_Anzahl") keys.push_back(k);
        return keys;
    }
    // The count is kept apart from the list and can drift from it, so both are compared. A name's
    // counter in seen starts at 0: its first occurrence gives 1 and passes, a second gives 2 and
    // fails.
    void expectConsistent() {
        EXPECT_EQ(state().AnzahlFavoriten, static_cast<int>(state().SPFavoriten.size()));
        std::map<std::string, int> seen;
        for (const auto& n : state().SPFavoriten) EXPECT_EQ(++seen[n], 1) << "twice in the list: " << n;
    }

    std::unique_ptr<Preferences> prefs;
};

TEST_F(FavoritesStoreTest, StarTogglesStoreTheWholeListWithoutGaps) {
    FavoritesStore store(*prefs);
    EXPECT_EQ(store.toggleByStar("A", StarShows::NotFavourite), FavouriteChange::Added);
    EXPECT_EQ(stored(), (Names{"A"}));
    EXPECT_TRUE(Log::contains("Fav_0 gespeichert"));

    store.toggleByStar("B", StarShows::NotFavourite);
    store.toggleByStar("C", StarShows::NotFavourite);
    // C moves up from Fav_2 to Fav_1 and the count falls to 2, so Fav_2 has to be deleted;
    // otherwise C would be left in two keys.
    EXPECT_EQ(store.toggleByStar("B", StarShows::Favourite), FavouriteChange::Removed);
    EXPECT_EQ(stored(), (Names{"A", "C"}));
    EXPECT_EQ(entryKeys(), (std::vector<std::string>{"Fav_0", "Fav_1"})) << "the last entry's key goes";

    // Adding again puts the name at the end, wherever it stood before.
    store.toggleByStar("B", StarShows::NotFavourite);
    EXPECT_EQ(stored(), (Names{"A", "C", "B"}));
    EXPECT_EQ(state().SPFavoriten, (Names{"A", "C", "B"}));
    expectConsistent();
}

// The star's look says what the press means: white asks to add, green to remove. When the list is
// already in the wanted state the store must answer Unchanged and not flip it, as a plain toggle
// would.
TEST_F(FavoritesStoreTest, StarThatDisagreesWithTheListStoresNothing) {
    storeCurrent({"A", "B"});
    FavoritesStore store(*prefs);
    store.loadStored();
    std::vector<PrefEntry> before = prefs->entries();

    EXPECT_EQ(store.toggleByStar("A", StarShows::NotFavourite), FavouriteChange::Unchanged) << "white star, already a favourite";
    EXPECT_EQ(store.toggleByStar("Z", StarShows::Favourite), FavouriteChange::Unchanged) << "green star, not a favourite";
    EXPECT_EQ(prefs->entries().size(), before.size());
    EXPECT_EQ(stored(), (Names{"A", "B"}));
    EXPECT_EQ(state().SPFavoriten, (Names{"A", "B"}));
}

// Case and a trailing blank both make a different name. toggle() gets no star and goes by the list
// alone, so a loose comparison would have made the second call a removal.
TEST_F(FavoritesStoreTest, NamesMatchExactly) {
    FavoritesStore store(*prefs);
    store.toggle("Eiche Natur");
    store.toggle("eiche natur");
    store.toggle("Eiche Natur ");
    EXPECT_EQ(stored(), (Names{"Eiche Natur", "eiche natur", "Eiche Natur "}));
    EXPECT_EQ(store.toggle("eiche natur"), FavouriteChange::Removed);
    EXPECT_EQ(stored(), (Names{"Eiche Natur", "Eiche Natur "}));
}

// A stands in both formats but is listed once, at its older place: Alt and A from the older keys,
// then only B and C from the stored ones.
TEST_F(FavoritesStoreTest, RepeatedLoadsNeverPutANameTwice) {
    storeOlder({"Alt", "A"});
    storeCurrent({"A", "B", "C"});
    FavoritesStore store(*prefs);
    // App start, editor start, back home and into the check again, editor again.
    store.loadOlderFormat();
    store.loadStored();
    store.loadOlderFormat();
    store.loadStored();
    EXPECT_EQ(state().SPFavoriten, (Names{"Alt", "A", "B", "C"}));
    expectConsistent();
    EXPECT_TRUE(Log::contains("Fav.0: Alt"));
}

// The older names stand in front of the stored ones. If the count kept the
// stored number (3), the next write-back would store Alt, A, B and lose C.
TEST_F(FavoritesStoreTest, OlderNamesInFrontDoNotPushStoredOnesOut) {
    storeOlder({"Alt"});
    storeCurrent({"A", "B", "C"});
    FavoritesStore store(*prefs);
    store.loadOlderFormat();
    store.loadStored();
    store.toggle("D");
    EXPECT_EQ(stored(), (Names{"Alt", "A", "B", "C", "D"}));
    expectConsistent();
}

// Before the editor has started in a run, the list holds only the older
// names; a star pressed then must not overwrite the stored favourites.
TEST_F(FavoritesStoreTest, ChangeBeforeTheEditorLoadKeepsStoredFavourites) {
    storeOlder({"Alt"});
    storeCurrent({"A", "B"});
    FavoritesStore store(*prefs);
    store.loadOlderFormat();
    EXPECT_EQ(store.toggleByStar("B", StarShows::Favourite), FavouriteChange::Removed);
    EXPECT_EQ(stored(), (Names{"Alt", "A"}));
    expectConsistent();
}

std::vector<std::string> olderKeys(const Preferences& prefs) {
    std::vector<std::string> keys;
    for (const auto& k : prefs.keys())
        if (k.rfind("Favorite_", 0) == 0) keys.push_back(k);
    return keys;
}

// The older keys are read-only for the older build; left in place, every
// start would bring a removed older favourite back.
TEST_F(FavoritesStoreTest, OlderKeysMoveOnceAndARemovedOlderNameStaysRemoved) {
    storeOlder({"Alt 1", "Alt 2", "A"});
    storeCurrent({"A", "B"});
    {
        FavoritesStore store(*prefs);
        store.loadOlderFormat();
        EXPECT_EQ(stored(), (Names{"Alt 1", "Alt 2", "A", "B"})) << "older first, in their order, none lost";
        EXPECT_TRUE(olderKeys(*prefs).empty());
        EXPECT_EQ(store.toggle("Alt 1"), FavouriteChange::Removed);
    }
    // Only the preferences carry over into a restart. Alt 1 would come back here if its older key
    // were still read; the second round shows that the loads of the first changed nothing.
    for (int restart = 0; restart < 2; ++restart) {
        SettingsProvider::resetForTests();
        FavoritesStore store(*prefs);
        store.loadOlderFormat();
        store.loadStored();
        EXPECT_EQ(state().SPFavoriten, (Names{"Alt 2", "A", "B"}));
        EXPECT_EQ(stored(), (Names{"Alt 2", "A", "B"}));
        expectConsistent();
    }
}

TEST_F(FavoritesStoreTest, OlderSlotsThatWereNeverWrittenGiveNoNameAndEveryOlderKeyGoes) {
    // Slot 1 is inside the count but has no key, so it is skipped: three slots give two names,
    // closed up to Fav_0 and Fav_1.
    prefs->setInt("Favorite_Count", 3);
    prefs->setString("Favorite_0", "Alt 0");
    prefs->setString("Favorite_2", "Alt 2");
    prefs->setString("Favorite_7", "verwaist");  // beyond the count: not a favourite, still an older key
    prefs->setString("Favorite_Farbe", "kein Eintrag");  // not one of ours: stays
    FavoritesStore store(*prefs);
    store.loadOlderFormat();
    EXPECT_EQ(state().SPFavoriten, (Names{"Alt 0", "Alt 2"}));
    EXPECT_EQ(stored(), (Names{"Alt 0", "Alt 2"}));
    EXPECT_EQ(olderKeys(*prefs), (std::vector<std::string>{"Favorite_Farbe"}));
    expectConsistent();
}

TEST_F(FavoritesStoreTest, WriteBackDropsEntriesAShorterListLeavesBehind) {
    // Written by an older build: a name twice and an empty slot.
    prefs->setInt("Fav_Anzahl", 4);
    prefs->setString("Fav_0", "A");
    prefs->setString("Fav_1", "A");
    prefs->setString("Fav_2", "B");
    FavoritesStore store(*prefs);
    store.loadStored();
    // Four slots read A, A, B and nothing. The second A is dropped, and the missing slot stays as
    // an empty name, unlike in the older format, where it gives no name.
    EXPECT_EQ(state().SPFavoriten, (Names{"A", "B", ""})) << "a missing key reads as an empty name";
    store.toggle("B");
    EXPECT_EQ(stored(), (Names{"A", ""}));
    EXPECT_EQ(entryKeys(), (std::vector<std::string>{"Fav_0", "Fav_1"}));
    expectConsistent();
}

TEST_F(FavoritesStoreTest, EmptyStoresLoadToAnEmptyList) {
    FavoritesStore store(*prefs);
    store.loadOlderFormat();
    store.loadStored();
    EXPECT_TRUE(state().SPFavoriten.empty());
    EXPECT_EQ(state().AnzahlFavoriten, 0);
    EXPECT_TRUE(Log::contains("Liste leer!"));
    EXPECT_TRUE(prefs->keys().empty()) << "loading writes nothing";
}

TEST_F(FavoritesStoreTest, GridStarFollowsItsColourAndNamesTheCellsCovering) {
    Engine engine;
    engine.services().prefs = prefs.get();
    SceneObject* cell = engine.scene().create("Solvara Eiche Caucasus");
    SceneObject* star = engine.scene().create("Stern", cell);
    auto* image = star->addComponent<Image>();
    // The colour is the button's input: white means not a favourite yet, so the first call adds
    // the parent cell's name and recolours the star. The second call finds the colour the first
    // one set, and removes the name.
    image->color = colors::white;
    auto* button = star->addComponent<FavoriteButton>();

    button->setAsFavorite();
    EXPECT_EQ(image->color, FavoriteButton::kFavouriteColour);
    EXPECT_EQ(stored(), (Names{"Solvara Eiche Caucasus"}));

    button->setAsFavorite();
    EXPECT_EQ(image->color, colors::white);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(state().SPFavoriten.empty());
}

}  // namespace
