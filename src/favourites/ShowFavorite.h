#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

class SceneObject;
class Text;

// The grid of the favourites scene, filled once from SPFavoriten when its
// object starts. A tap on a cell opens the editor with that covering; the
// stars un-mark and re-mark.
class ShowFavorite : public Component {
public:
    static constexpr const char* kCheckLine = "Check If Favorite";
    static constexpr const char* kOpenHandler = "imRaumAnsehen";

    Ref<SceneObject> Content;
    std::string path;
    std::int32_t countFavoriten = 0;
    std::int32_t countReihen = 1;
    std::int32_t placeHolder = -500;
    // Always SPFavoriten itself, never a copy.
    std::vector<std::string>* FavoritenNamen = nullptr;
    // "Noch keine Favoriten": shown only once the stored names are read and
    // there are none.
    Ref<SceneObject> LeerHinweis;
    // What a tap on a tile does; shown only while there are tiles.
    Ref<SceneObject> TippHinweis;
    // The hint's text: it says so there when a tapped tile's covering has
    // left the catalogue, since the tap then leads nowhere.
    Ref<Text> TippText;

    void Start() override;

    void updateFavoriteList();
    void checkIfFavorite(SceneObject& toCheck);
    // Makes the favourite the current covering as the covering panel's
    // choice does (name, category, plank size from the stored catalogue
    // list) and opens the editor. False, with a warning and no switch, for
    // a name the stored list does not know, and the tap hint then says why.
    bool imRaumAnsehen(const std::string& FavoritenName);
    static std::string notInCatalogueText(const std::string& FavoritenName);

    std::string typeName() const override { return "ShowFavorite"; }

private:
    void CreateFavorite(const std::string& FavoritenName);
};

}  // namespace korva
