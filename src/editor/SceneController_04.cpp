#include "SceneController_04.h"

#include <algorithm>

#include "editor/Bodenverlegung.h"
#include "editor/ProductPlacement.h"
#include "favourites/FavoriteButton.h"
#include "favourites/FavoritesStore.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Assets.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace korva {
namespace {

using State = SettingsProvider::State;

void setShown(SceneObject* object, bool shown) {
    if (object) object->setActive(shown);
}

}  // namespace

void SceneController_04::Start() {
    if (SceneObject* menu = FavoritenMenu.get()) {
        menu->setActive(true);
        menu->setActive(false);
    }
    setShown(FavoriteStarButton.get(), true);
    loadFavourites();
}

// The stored names go in only when missing: the list outlives the scene, so
// a plain append on every entry would list each favourite once per visit,
// and the next write-back would keep the doubles and drop the newest names.
void SceneController_04::loadFavourites() {
    Preferences* prefs = engine().services().prefs;
    if (!prefs) {
        Log::error("SceneController_04: kein Einstellungsspeicher, Favoriten nicht geladen");
        return;
    }
    FavoritesStore(*prefs).loadStored();
}

// Without a placement (no AR layer) the mode alone tells.
bool SceneController_04::patchPlaced() const {
    auto* placement = scene().firstActiveComponent<ProductPlacement>();
    return placement ? placement->IsPlaced() : aktState != State::DEFAULT;
}

void SceneController_04::Update() {
    checkFavoriteStatus();
    // The indicator belongs to finding the floor: it stays while the patch
    // is not placed, also after editing or locking before the first tap.
    if (aktState == State::DEFAULT || !patchPlaced()) {
        if (SceneObject* finder = PlaneFinder.get(); finder && finder->childCount() > 0) Indikator = lookUpIndikator();
        if (Indikator) setShown(lookUpIndikator(), true);
        return;
    }
    if (Indikator) setShown(lookUpIndikator(), false);
}

SceneObject* SceneController_04::lookUpIndikator() const {
    SceneObject* finder = PlaneFinder.get();
    SceneObject* first = finder ? finder->child(0) : nullptr;
    return first ? first->child(0) : nullptr;
}

void SceneController_04::checkFavoriteStatus() {
    SceneObject* star = FavoriteStarButton.get();
    auto* image = star ? star->getComponent<Image>() : nullptr;
    if (!image) return;
    const auto& s = SettingsProvider::GetInstance();
    bool favourite = std::find(s.SPFavoriten.begin(), s.SPFavoriten.end(), s.aktTitle) != s.SPFavoriten.end();
    // The app's one favourite star: filled orange, else the outline in grey.
    FavoriteButton::showStar(*image, favourite, FavGrau);
}

void SceneController_04::setMode(State mode, const char* name) {
    aktState = mode;
    Log::warning(std::string(name) + " = " + name);
    if (auto* driver = object().getComponent<Bodenverlegung>())
        driver->Changes = true;
    else
        Log::warning("SceneController_04: keine Bodenverlegung, die Dielen folgen dem Modus nicht");
}

void SceneController_04::setWatch() { setMode(State::WATCH, "WATCH"); }

void SceneController_04::setPlace() { setMode(State::PLACE, "PLACE"); }

void SceneController_04::setEdit() {
    setMode(State::EDIT, "EDIT");
    showMainControls(Shown::No);
    // The bar stays, empty, as the backdrop of the undo control and the
    // tick: over bare planks their captions could not be read.
    setShown(Hacken.get(), true);
    setShown(Rueckgaengig.get(), true);
}

void SceneController_04::endEdit() {
    setShown(Werkzeugleiste.get(), true);
    showMainControls(Shown::Yes);
    setShown(Hacken.get(), false);
    setShown(Rueckgaengig.get(), false);
    setPlace();
}

std::array<SceneObject*, 9> SceneController_04::mainControls() const {
    return {Belag.get(), Erweitern.get(), Sperren.get(),      Favoriten.get(),   Zurücksetzen.get(),
            Zurück.get(), Star.get(),     Screenshot.get(), Fragezeichen.get()};
}

void SceneController_04::showMainControls(Shown shown) {
    for (SceneObject* control : mainControls()) setShown(control, shown == Shown::Yes);
}

void SceneController_04::clickSchloss() {
    auto& s = SettingsProvider::GetInstance();
    const bool locking = s.moveState;
    SceneObject* lock = Sperren.get();
    if (lock) {
        if (auto* image = lock->getComponent<Image>()) {
            Assets* assets = engine().services().assets;
            image->sprite = assets ? assets->sprite(locking ? kSpriteBewegen : kSpriteSperren) : nullptr;
        }
        SceneObject* caption = lock->child(0);
        if (auto* text = caption ? caption->getComponent<Text>() : nullptr)
            text->setText(locking ? "Bewegen" : "Sperren");
    }
    if (locking)
        setWatch();
    else
        setPlace();
    s.moveState = !locking;
}

void SceneController_04::setAsFavorite() {
    Preferences* prefs = engine().services().prefs;
    if (!prefs) {
        Log::error("SceneController_04: kein Einstellungsspeicher, Favorit nicht gespeichert");
        return;
    }
    FavoritesStore(*prefs).toggle(SettingsProvider::GetInstance().aktTitle);
}

void SceneController_04::openFavoriten() { setShown(FavoritenMenu.get(), true); }

void SceneController_04::closeFavoriten() {
    if (SceneObject* content = Content.get()) {
        const std::size_t count = content->childCount();
        for (std::size_t i = 0; i < count; ++i)
            if (SceneObject* cell = content->child(i)) cell->destroy();
        if (SceneObject* holder = content->parent()) RectTransform::of(*holder).setSizeDelta({0.0f, 2000.0f});
    }
    setShown(FavoritenMenu.get(), false);
}

void SceneController_04::oeffneHinweise() {
    setShown(Hinweise.get(), true);
    setShown(HinweiseAllgemein.get(), true);
    setShown(Fragezeichen.get(), false);
}

void SceneController_04::schließeHinweise() {
    setShown(Hinweise.get(), false);
    setShown(HinweiseAllgemein.get(), false);
    setShown(Fragezeichen.get(), true);
}

void SceneController_04::goToHome() { engine().loadScene(kHomeScene); }

void SceneController_04::ResetEditorScene() {
    auto* floor = object().getComponent<Bodenverlegung>();
    if (NeuDialog && floor && floor->verlegteZellen() > 1) {
        setShown(NeuDialog.get(), true);
        return;
    }
    Verwerfen();
}

void SceneController_04::Abbrechen() { setShown(NeuDialog.get(), false); }

void SceneController_04::Verwerfen() {
    setShown(NeuDialog.get(), false);
    auto& s = SettingsProvider::GetInstance();
    // Assigned as whole strings: g++ 12 at -O2 misreads the literal
    // assignment here as an overlapping copy (-Wrestrict).
    s.aktKategorie = std::string("1");
    s.aktTitle = std::string("Solvara Eiche Caucasus");
    s.aktX = 1286;
    s.aktY = 194;
    engine().loadScene(kEditorScene);
}

}  // namespace korva
