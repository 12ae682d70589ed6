#pragma once

namespace korva {

class Scene;

// "03.1_Favoriten": the user's favourites as a two-column grid of favourite
// grid cells under a header whose back control goes home. A tile opens the
// editor with its covering ("Im Raum ansehen").
class FavoritesScene {
public:
    static constexpr const char* kName = "03.1_Favoriten";
    static constexpr const char* kEmptyText =
        "Noch keine Favoriten.\nMarkieren Sie im Editor einen Bodenbelag mit dem Stern.";
    static constexpr const char* kTipText = "Tippen Sie auf einen Belag, um ihn im Raum anzusehen.";
    static void build(Scene& scene);
};

}  // namespace korva
