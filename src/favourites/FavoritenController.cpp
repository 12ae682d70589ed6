/*
 * Fills the editor's favourites grid with one cell per name and wires up each cell's clicks.
 * startByClick walks the live SPFavoriten list, advances the cell and row counters and lets
 * CreateFavorite build and place the cell from them. A press on a cell hides the menu and selects
 * the covering; a press on its star goes to FavoriteButton, which changes the stored favourites.
 */
#include "FavoritenController.h"

#include "browser/FavoriteGridCell.h"
#include "browser/GridLayout.h"
#include "browser/ShowBodenbelaege.h"
#include "catalogue/CatalogueStore.h"
#include "editor/SceneController_04.h"
#include "favourites/FavoriteButton.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/storage/DataFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "shell/SettingsProvider.h"

namespace korva {

// Adds to whatever the container holds: the editor's closeFavoriten empties
// it before the panel is opened again.
void FavoritenController::startByClick() {
    // Placement depends on these counters, so each filling starts them over.
    countFavoriten = 0;
    countReihen = 1;
    if (DataFolder* files = engine().services().files)
        path = files->root() + "/" + CatalogueStore::kPictureFolder + "/";
    auto& favourites = SettingsProvider::GetInstance().SPFavoriten;
    FavoritenNamen = &favourites;
    // Set before the grid is checked, so the hint is right even when Content is missing.
    if (SceneObject* hint = LeerHinweis.get()) hint->setActive(favourites.empty());
    SceneObject* grid = Content.get();
    if (!grid) {
        Log::error("FavoritenController: kein Content");
        return;
    }
    for (const std::string& name : favourites) {
        // Counting comes first: CreateFavorite reads both counters to place the cell.
        FavoriteGridCell::countCell(*grid, countFavoriten, countReihen, GridLayout::kEditorFavouriteGrowth);
        CreateFavorite(name);
    }
}

// Expects Content to be set, which startByClick has checked, and path to be filled in.
void FavoritenController::CreateFavorite(const std::string& FavoritenName) {
    FavoriteGridCellParts parts = FavoriteGridCell::build(*Content, FavoritenName, path);
    Ref<FavoritenController> self(this);
    // The name is captured by value. The parameter refers to an element of SPFavoriten, and a star
    // press can erase or shift those elements while the cell still exists.
    parts.button->onClick.addListener("selectFavoriteBelag", [self, FavoritenName] {
        if (FavoritenController* panel = self.get()) panel->selectFavoriteBelag(FavoritenName);
    });
    parts.button->onClick.addListener("closeFavoriten", [self] {
        FavoritenController* panel = self.get();
        if (SceneController_04* editor = panel ? panel->SceneController_04Skript.get() : nullptr)
            editor->closeFavoriten();
    });
    // The star's listener asks its Ref at the moment of the press and does nothing if that yields
    // null.
    Ref<FavoriteButton> star(parts.favoriteButton);
    parts.starButton->onClick.addListener("setAsFavorite", [star] {
        if (FavoriteButton* button = star.get()) button->setAsFavorite();
    });
    parts.starButton->onClick.addListener("updateFavoriteList", [self] {
        if (FavoritenController* panel = self.get()) panel->updateFavoriteList();
    });
    if (GridLayout::startsNewRow(countFavoriten)) Log::info(std::to_string(countReihen));
    RectTransform::of(*parts.cell)
        .setLocalPosition(GridLayout::favouriteCell(countFavoriten, countReihen, parts.originOffset, placeHolder));
    // Colours the new star, which matters beyond looks: its first press reads the state from that
    // colour.
    checkIfFavorite(*parts.star);
}

// The menu is hidden first, so it closes even if no covering panel is there to take the selection.
void FavoritenController::selectFavoriteBelag(const std::string& FavoritenName) {
    SceneController_04* editor = SceneController_04Skript.get();
    if (SceneObject* menu = editor ? editor->FavoritenMenu.get() : nullptr) menu->setActive(false);
    if (ShowBodenbelaege* coverings = ShowBelaegeSkript.get())
        coverings->SelectBodenbelag(FavoritenName);
    else
        Log::error("FavoritenController: kein ShowBodenbelaege, Favorit nicht gewählt");
}

// Only points at the live list again; no cell is built or removed, so a covering whose star was
// just switched off keeps its cell for now.
void FavoritenController::updateFavoriteList() { FavoritenNamen = &SettingsProvider::GetInstance().SPFavoriten; }

void FavoritenController::checkIfFavorite(SceneObject& toCheck) { FavoriteGridCell::colourStar(toCheck); }

}  // namespace korva
