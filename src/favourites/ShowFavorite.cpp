/*
 * Fills a grid with one cell per favourite name and wires up the taps on each cell. Start reads
 * the stored names, sets the two hints and then runs count and build for each name; the counters
 * say where the next cell goes, so that order matters. A tap on a cell looks the name up in the
 * stored covering list, writes the choice into SettingsProvider and loads the editor scene, or
 * puts a message into the tip text when the name is missing.
 */
#include "ShowFavorite.h"

#include "browser/FavoriteGridCell.h"
#include "browser/GridLayout.h"
#include "catalogue/CatalogueStore.h"
#include "favourites/FavoriteButton.h"
#include "favourites/FavoritesStore.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/json/Json.h"
#include "shell/SceneNames.h"
#include "shell/SettingsProvider.h"

namespace korva {

void ShowFavorite::Start() {
    // Must be set before the loop below, because every cell is built with this path; without a
    // data folder it keeps the value it had.
    if (DataFolder* files = engine().services().files)
        path = files->root() + "/" + CatalogueStore::kPictureFolder + "/";
    // The stored favourites are otherwise only read when the editor starts;
    // without this the scene would look empty after a restart, as if the
    // user's favourites were lost. The load adds only names not listed yet.
    if (Preferences* prefs = engine().services().prefs) FavoritesStore(*prefs).loadStored();
    auto& favourites = SettingsProvider::GetInstance().SPFavoriten;
    FavoritenNamen = &favourites;
    // Both hints are set before the grid is checked, so exactly one of them is meant to show even
    // when Content is missing.
    if (SceneObject* hint = LeerHinweis.get()) hint->setActive(favourites.empty());
    if (SceneObject* hint = TippHinweis.get()) hint->setActive(!favourites.empty());
    SceneObject* grid = Content.get();
    if (!grid) {
        Log::error("ShowFavorite: kein Content");
        return;
    }
    for (const std::string& name : favourites) {
        // Counts first, since CreateFavorite derives the cell's position from these two counters.
        FavoriteGridCell::countCell(*grid, countFavoriten, countReihen, GridLayout::kSceneFavouriteGrowth);
        CreateFavorite(name);
    }
}

void ShowFavorite::CreateFavorite(const std::string& FavoritenName) {
    // Content is dereferenced unchecked here; Start has already returned if it was empty.
    FavoriteGridCellParts parts = FavoriteGridCell::build(*Content, FavoritenName, path);
    Ref<ShowFavorite> self(this);
    // The name is captured by value: the parameter refers to an element of SPFavoriten, which may
    // have moved or gone by the time of the tap.
    parts.button->onClick.addListener(kOpenHandler, [self, FavoritenName] {
        if (ShowFavorite* grid = self.get()) grid->imRaumAnsehen(FavoritenName);
    });
    Ref<FavoriteButton> star(parts.favoriteButton);
    // Only the mark and the list pointer change here; the cell itself stays in the grid, so the
    // same star can mark the name again.
    parts.starButton->onClick.addListener("setAsFavorite", [star, self] {
        if (FavoriteButton* button = star.get()) button->setAsFavorite();
        if (ShowFavorite* grid = self.get()) grid->updateFavoriteList();
    });
    if (GridLayout::startsNewRow(countFavoriten)) Log::info(std::to_string(countReihen));
    RectTransform::of(*parts.cell)
        .setLocalPosition(GridLayout::favouriteCell(countFavoriten, countReihen, parts.originOffset, placeHolder));
    checkIfFavorite(*parts.star);
}

bool ShowFavorite::imRaumAnsehen(const std::string& FavoritenName) {
    Preferences* prefs = engine().services().prefs;
    // The scene has no live list of its own; the loader's stored list holds
    // every covering with its category and size.
    JsonValue list = Json::parseList(prefs ? prefs->getString(CatalogueStore::kCoveringListText) : std::string());
    for (std::size_t i = 0; i < list.size(); ++i) {
        JsonValue entry = list.at(i);
        // Names must match exactly, and the first match wins if the list holds a name twice. Until
        // one is found the current choice in SettingsProvider stays untouched.
        if (entry["bodenbelag_name"].text() != FavoritenName) continue;
        auto& s = SettingsProvider::GetInstance();
        s.aktTitle = FavoritenName;
        s.aktKategorie = entry["bodenbelag_category"].text();
        s.aktX = entry["bodenbelag_size_width"].number();
        s.aktY = entry["bodenbelag_size_height"].number();
        Log::info("Favorit im Raum ansehen: " + FavoritenName);
        engine().loadScene(scenes::kEditor);
        return true;
    }
    Log::warning("Favorit nicht im gespeicherten Katalog: " + FavoritenName);
    if (Text* tip = TippText.get()) tip->setText(notInCatalogueText(FavoritenName));
    return false;
}

std::string ShowFavorite::notInCatalogueText(const std::string& FavoritenName) {
    return "„" + FavoritenName + "“ gibt es nicht mehr im Katalog.";
}

void ShowFavorite::updateFavoriteList() { FavoritenNamen = &SettingsProvider::GetInstance().SPFavoriten; }

void ShowFavorite::checkIfFavorite(SceneObject& toCheck) {
    FavoriteGridCell::colourStar(toCheck);
    Log::warning(kCheckLine);
}

}  // namespace korva
