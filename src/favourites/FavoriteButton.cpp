#include "FavoriteButton.h"

#include "FavoritesStore.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace korva {

void FavoriteButton::setAsFavorite() {
    auto* image = object().getComponent<Image>();
    SceneObject* cell = object().parent();
    if (!image || !cell) {
        Log::warning("FavoriteButton: Stern ohne Bild oder Zelle");
        return;
    }
    StarShows shows = image->color == colors::white ? StarShows::NotFavourite : StarShows::Favourite;
    // The colour flips whatever the store decides: the star follows the press.
    image->color = shows == StarShows::NotFavourite ? colors::green : colors::white;

    Preferences* prefs = engine().services().prefs;
    if (!prefs) {
        Log::error("FavoriteButton: kein Einstellungsspeicher");
        return;
    }
    FavoritesStore(*prefs).toggleByStar(cell->name(), shows);
}

}  // namespace korva
