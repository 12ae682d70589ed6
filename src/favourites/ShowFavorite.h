#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

class SceneObject;

// The grid of the favourites scene, filled once from SPFavoriten when its
// object starts. Cells only show; their stars un-mark and re-mark.
class ShowFavorite : public Component {
public:
    static constexpr const char* kCheckLine = "Check If Favorite";

    Ref<SceneObject> Content;
    std::string path;
    std::int32_t countFavoriten = 0;
    std::int32_t countReihen = 1;
    std::int32_t placeHolder = -500;
    // Always SPFavoriten itself, never a copy.
    std::vector<std::string>* FavoritenNamen = nullptr;

    void Start() override;

    void updateFavoriteList();
    void checkIfFavorite(SceneObject& toCheck);

    std::string typeName() const override { return "ShowFavorite"; }

private:
    void CreateFavorite(const std::string& FavoritenName);
};

}  // namespace korva
