#pragma once
#include <string>

#include "platform/engine/Component.h"

namespace korva {

// The favourite star of a grid cell. It sits on the star element, whose
// parent (the cell) is named after the covering; the star's own image shows
// the state: white = not a favourite, green = favourite.
class FavoriteButton : public Cloneable<FavoriteButton> {
public:
    // Bound to the star's click: toggles the covering named by the parent.
    void setAsFavorite();

    std::string typeName() const override { return "FavoriteButton"; }
};

}  // namespace korva
