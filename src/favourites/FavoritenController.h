#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

class SceneObject;
class ShowBodenbelaege;
class SceneController_04;

// The favourites panel of the editor: fills its grid from SPFavoriten when
// its start control is pressed; a tapped cell applies that covering through
// the covering panel's selection and closes the panel.
class FavoritenController : public Component {
public:
    Ref<SceneObject> Content;
    std::string path;
    std::int32_t countFavoriten = 0;
    std::int32_t countReihen = 1;
    std::int32_t placeHolder = -500;
    // Always SPFavoriten itself, never a copy.
    std::vector<std::string>* FavoritenNamen = nullptr;
    Ref<ShowBodenbelaege> ShowBelaegeSkript;
    Ref<SceneController_04> SceneController_04Skript;
    // Shown while the panel opens on an empty list, hidden otherwise.
    Ref<SceneObject> LeerHinweis;

    void startByClick();
    void selectFavoriteBelag(const std::string& FavoritenName);
    void updateFavoriteList();
    void checkIfFavorite(SceneObject& toCheck);

    std::string typeName() const override { return "FavoritenController"; }

private:
    void CreateFavorite(const std::string& FavoritenName);
};

}  // namespace korva
