/*
 * Draws the favourite star and handles its press. The star's colour doubles as its state:
 * setAsFavorite reads it, flips it through showStar and passes the state from before the press to
 * FavoritesStore, which adds or removes the name of the parent cell.
 */
#include "FavoriteButton.h"

#include "FavoritesStore.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Assets.h"
#include "platform/ui/Image.h"

namespace korva {

void FavoriteButton::showStar(Image& image, bool favourite, const glm::vec4& offColour) {
    // The colour is set even without an engine or assets, because showsFavourite depends on it
    // alone; the sprite is only decoration.
    image.color = favourite ? kFavouriteColour : offColour;
    if (!Engine::hasCurrent()) return;
    if (Assets* assets = Engine::current().services().assets)
        image.sprite = assets->sprite(favourite ? kFilledSprite : kOutlineSprite);
}

void FavoriteButton::setAsFavorite() {
    auto* image = object().getComponent<Image>();
    SceneObject* cell = object().parent();
    if (!image || !cell) {
        Log::warning("FavoriteButton: Stern ohne Bild oder Zelle");
        return;
    }
    // Has to be read before showStar recolours the image, or the store would do the opposite of
    // what was pressed.
    StarShows shows = showsFavourite(*image) ? StarShows::Favourite : StarShows::NotFavourite;
    // The star flips whatever the store decides: it follows the press.
    showStar(*image, shows == StarShows::NotFavourite);

    Preferences* prefs = engine().services().prefs;
    if (!prefs) {
        Log::error("FavoriteButton: kein Einstellungsspeicher");
        return;
    }
    FavoritesStore(*prefs).toggleByStar(cell->name(), shows);
}

}  // namespace korva
