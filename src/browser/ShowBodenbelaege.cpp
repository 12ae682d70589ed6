/*
 * Reads the stored catalogue text, later replaces it with the fetched one, filters it by
 * aktKategorie into BodenbelaegeList and builds a grid cell per entry. A tap on a cell writes the
 * covering's title, category and size to SettingsProvider and flags the floor to change. Grid and
 * selection both parse the same JSON text, so a refresh reaches both. The category set aside by
 * keepLaidKategorie stays pending until a selection, closing the panel or the component's
 * destruction settles it and clears it.
 */
#include "ShowBodenbelaege.h"

#include "browser/FavoriteGridCell.h"
#include "browser/GridLayout.h"
#include "browser/ShowKategorien.h"
#include "catalogue/CatalogueClient.h"
#include "catalogue/CatalogueStore.h"
#include "editor/Bodenverlegung.h"
#include "favourites/FavoriteButton.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/Preferences.h"
#include "platform/storage/DataFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "shell/SettingsProvider.h"

namespace korva {
namespace {

SceneObject* holderOf(SceneObject* grid) { return grid ? grid->parent() : nullptr; }

}  // namespace

void ShowBodenbelaege::Start() {
    // The trailing slash is needed because loadPicture appends the file name directly.
    if (DataFolder* files = engine().services().files)
        path = files->root() + "/" + CatalogueStore::kPictureFolder + "/";
    if (url.empty())
        if (Settings* settings = engine().services().settings) url = CatalogueClient::serviceUrl(*settings);
    startRoutine(load());
}

// The stored lists serve at once, so a covering can be chosen offline; a
// fresh list takes their place when it comes (the open grid is built anew
// if it changed), and one that does not come leaves them standing.
Routine ShowBodenbelaege::load() {
    HttpClient* http = engine().services().http;
    const Preferences* stored = engine().services().prefs;
    if (stored) {
        JSON_Kategorien = stored->getString(CatalogueStore::kCategoryListText);
        JSON_Bodenbelaege = stored->getString(CatalogueStore::kCoveringListText);
    }
    // The stored lists read above stay usable after this exit, but loaded_ stays false.
    if (!http || url.empty()) {
        Log::error("ShowBodenbelaege: kein HTTP-Client oder keine Katalogadresse");
        co_return;
    }
    CatalogueClient client(*http, url);
    std::string kategorien, bodenbelaege;
    co_await client.fetchLists(kategorien, bodenbelaege, stored);
    JSON_Kategorien = std::move(kategorien);
    // Compared before the move below, which overwrites the old list.
    const bool changed = bodenbelaege != JSON_Bodenbelaege;
    JSON_Bodenbelaege = std::move(bodenbelaege);
    loaded_ = true;
    // Looked up after the wait, as the panel may have gone or been hidden meanwhile. A hidden
    // panel is not rebuilt; its next splitBodenbelaege reads the new text.
    SceneObject* panel = Belag_Content.get();
    if (changed && panel && panel->activeInHierarchy()) splitBodenbelaege();
    Log::info(std::string(kLoadedLine) + ": " + std::to_string(Json::parseList(JSON_Bodenbelaege).size()));
}

SceneObject* ShowBodenbelaege::gridContainer() const {
    SceneObject* o = Belag_Content.get();
    // A missing step turns the rest of the walk into null, which splitBodenbelaege reports.
    for (std::size_t index : {1u, 0u, 0u, 1u}) o = o ? o->child(index) : nullptr;
    return o;
}

// Clearing, filtering and building run in this order because buildGrid draws from the freshly
// filtered list. Without a grid the list is still filled, but no cells are made.
void ShowBodenbelaege::splitBodenbelaege() {
    BodenbelaegeList = {};
    SceneObject* grid = gridContainer();
    if (!grid) {
        Log::error("ShowBodenbelaege: Belag_Content hat keinen Rasterbehälter");
    } else {
        clearGrid(*grid);
    }
    filterCurrentCategory();
    buildGrid(grid);
}

// Destruction waits for the end of the frame, after drawing; hiding first
// keeps the old cells off this frame's picture and out of its presses.
void ShowBodenbelaege::clearGrid(SceneObject& grid) {
    Log::warning(std::to_string(grid.childCount()));
    // A copy, so the loop does not depend on the grid's own child list while cells are being
    // destroyed.
    const std::vector<SceneObject*> old = grid.children();
    for (SceneObject* cell : old) {
        Log::warning("GO zerstört!");
        cell->setActive(false);
        cell->destroy();
    }
}

void ShowBodenbelaege::filterCurrentCategory() {
    const std::string& current = SettingsProvider::GetInstance().aktKategorie;
    JsonValue list = Json::parseList(JSON_Bodenbelaege);
    for (std::size_t i = 0; i < list.size(); ++i) {
        JsonValue entry = list.at(i);
        const std::string category = entry["bodenbelag_category"].text();
        // Compared as text, so a category "07" would not match "7"; the record then holds it as a
        // number.
        if (category != current) continue;
        BodenbelaegeList.emplace_back(entry["bodenbelag_id"].number(), entry["bodenbelag_name"].text(),
                                      entry["bodenbelag_description"].text(), entry["bodenbelag_category"].number(),
                                      false, entry["zeit"].number());
        Log::warning(category);
    }
    if (BodenbelaegeList.empty()) Log::error("LISTE IST LEER!");
}

void ShowBodenbelaege::buildGrid(SceneObject* grid) {
    countBelaege = 0;
    countReihen = 1;
    SceneObject* holder = holderOf(grid);
    // Each new row adds to the current height, so it has to restart here or every rebuild would
    // grow the panel further. Five coverings fill three rows: 1000 + 2 * 650 = 2300.
    if (holder) RectTransform::of(*holder).setSizeDelta({0.0f, GridLayout::kCoveringFirstHeight});
    if (!grid) return;
    Content.reset(grid);
    // An empty panel looks broken: it says whether the category is empty or
    // no catalogue has come at all yet, fresh or stored.
    const bool noCatalogue = !Json::parse(JSON_Bodenbelaege).isArray();
    // While only a stored list is in, an empty category shows no note yet, since the fresh list
    // may still fill it.
    if (holder)
        FavoriteGridCell::showNote(*holder, kEmptyCategoryName,
                                   noCatalogue ? ShowKategorien::kNoCatalogue : kEmptyCategoryText,
                                   BodenbelaegeList.empty() && (loaded_ || noCatalogue), 60.0f);
    for (const Bodenbelag& belag : BodenbelaegeList) {
        ++countBelaege;
        if (GridLayout::startsNewRow(countBelaege)) {
            ++countReihen;
            // The grid comes from gridContainer, which reaches it as a child, so holder is set
            // here.
            auto& rect = RectTransform::of(*holder);
            rect.setSizeDelta({0.0f, rect.sizeDelta().y + GridLayout::kCoveringGrowth});
        }
        CreateBodenbelag(belag.Titel);
    }
}

// Places the cell by countBelaege and countReihen, so buildGrid must have counted it already.
void ShowBodenbelaege::CreateBodenbelag(const std::string& BodenbelagName) {
    SceneObject* grid = Content.get();
    if (!grid) return;
    FavoriteGridCellParts parts = FavoriteGridCell::build(*grid, BodenbelagName, path);
    // The handlers hold Refs and test them on each press, so a press after the panel or star is
    // gone does nothing.
    Ref<ShowBodenbelaege> self(this);
    parts.button->onClick.addListener("SelectBodenbelag", [self, BodenbelagName] {
        if (ShowBodenbelaege* panel = self.get()) panel->SelectBodenbelag(BodenbelagName);
    });
    Ref<FavoriteButton> star(parts.favoriteButton);
    parts.starButton->onClick.addListener("setAsFavorite", [star] {
        if (FavoriteButton* button = star.get()) button->setAsFavorite();
    });
    RectTransform::of(*parts.cell)
        .setLocalPosition(GridLayout::coveringCell(countBelaege, countReihen, parts.originOffset, placeHolder));
    checkIfFavorite(*parts.star);
}

void ShowBodenbelaege::checkIfFavorite(SceneObject& toCheck) { FavoriteGridCell::colourStar(toCheck); }

void ShowBodenbelaege::SelectBodenbelag(const std::string& BelagName) {
    auto& s = SettingsProvider::GetInstance();
    JsonValue list = Json::parseList(JSON_Bodenbelaege);
    bool found = false;
    // The loop runs to the end, so among entries sharing a name the last one sets category and
    // size.
    for (std::size_t i = 0; i < list.size(); ++i) {
        JsonValue entry = list.at(i);
        if (entry["bodenbelag_name"].text() != BelagName) continue;
        found = true;
        s.aktTitle = BelagName;
        if (SceneObject* info = InfoText.get())
            if (auto* text = info->getComponent<Text>()) text->setText(kInfoPrefix + BelagName);
        s.aktKategorie = entry["bodenbelag_category"].text();
        s.aktX = entry["bodenbelag_size_width"].number();
        s.aktY = entry["bodenbelag_size_height"].number();
    }
    // A name in no entry keeps the laid covering, so its category too.
    if (!found && laidKategorie_) s.aktKategorie = *laidKategorie_;
    // The choice is final now; a category still kept here would be put back by OnDestroy and
    // overwrite the new one.
    laidKategorie_.reset();
    if (SceneObject* panel = Belag_Content.get()) panel->setActive(false);
    SceneObject* controller = scene().find(kEditorController);
    if (auto* floor = controller ? controller->getComponent<Bodenverlegung>() : nullptr) floor->Changes = true;
    // Runs last, when settings, panel and floor flag are done, because the callback may leave the
    // scene.
    if (afterSelection) afterSelection();
}

// Only the first call counts: with A laid, browsing B and then C calls this with A and then B, and
// A stays kept.
void ShowBodenbelaege::keepLaidKategorie(const std::string& current) {
    if (!laidKategorie_) laidKategorie_ = current;
}

// After a selection or closeBelaege nothing is kept, so the current category is left as it is.
void ShowBodenbelaege::OnDestroy() {
    if (laidKategorie_) SettingsProvider::GetInstance().aktKategorie = *laidKategorie_;
    laidKategorie_.reset();
}

void ShowBodenbelaege::closeBelaege() {
    // Without a kept category, aktKategorie is left alone and only the panels swap.
    if (laidKategorie_) {
        SettingsProvider::GetInstance().aktKategorie = *laidKategorie_;
        laidKategorie_.reset();
    }
    if (SceneObject* panel = Belag_Content.get()) panel->setActive(false);
    if (SceneObject* panel = Kategorie_Content.get()) panel->setActive(true);
}

}  // namespace korva
