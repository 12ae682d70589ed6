#pragma once
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/ui/Image.h"

namespace korva {

// The favourite star of a grid cell. It sits on the star element, whose
// parent (the cell) is named after the covering; the star's own image shows
// the state: white = not a favourite, any other colour = favourite.
//
// showStar() is the one star of the app, wherever favourites appear: filled
// in the palette's orange for a favourite, an outline otherwise.
class FavoriteButton : public Cloneable<FavoriteButton> {
public:
    static constexpr const char* kFilledSprite = "Images/Stern";
    static constexpr const char* kOutlineSprite = "Images/Stern_Umriss";
    // The app's accent orange.
    static constexpr glm::vec4 kFavouriteColour{232.0f / 255, 113.0f / 255, 10.0f / 255, 1.0f};
    static constexpr glm::vec4 kNotFavouriteColour{1.0f, 1.0f, 1.0f, 1.0f};

    // `offColour` is for a star on a light ground, where a white outline
    // would vanish; the grid stars keep white, which their toggle reads.
    static void showStar(Image& image, bool favourite, const glm::vec4& offColour = kNotFavouriteColour);
    static bool showsFavourite(const Image& image) { return image.color != kNotFavouriteColour; }

    // Bound to the star's click: toggles the covering named by the parent.
    void setAsFavorite();

    std::string typeName() const override { return "FavoriteButton"; }
};

}  // namespace korva
