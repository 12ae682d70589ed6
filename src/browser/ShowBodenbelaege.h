#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/Bodenbelag.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

class SceneObject;

// The covering panel of the editor, on "BelagController": fetches both
// catalogue lists when it starts, shows the coverings of the current
// category as a two-column grid of favourite grid cells, and makes a tapped
// covering the current one. The floor follows on the next frame, through
// Changes of the Bodenverlegung on "04_SceneController".
class ShowBodenbelaege : public Component {
public:
    static constexpr const char* kObjectName = "BelagController";
    static constexpr const char* kEditorController = "04_SceneController";
    static constexpr const char* kInfoPrefix = "Ihr aktueller Bodenbelag ist:\n";
    static constexpr const char* kLoadedLine = "Bodenbelaege geladen";
    static constexpr const char* kEmptyCategoryText = "In dieser Kategorie gibt es noch keine Beläge.";
    static constexpr const char* kEmptyCategoryName = "Keine Beläge";

    Ref<SceneObject> Content;
    Ref<SceneObject> InfoText;
    std::string path;
    std::string url;
    std::int32_t countBelaege = 0;
    std::int32_t countReihen = 1;
    std::int32_t placeHolder = -480;
    std::string JSON_Kategorien;
    std::string JSON_Bodenbelaege;
    std::vector<Bodenbelag> BodenbelaegeList;
    Ref<SceneObject> Belag_Content;
    Ref<SceneObject> Kategorie_Content;
    // Runs after every selection; the categories scene, which has no floor,
    // leaves for the editor here.
    std::function<void()> afterSelection;

    void Start() override;
    // A scene that ends while a category is looked into (the relocalisation
    // reloads the editor) leaves the laid covering's category behind too.
    void OnDestroy() override;

    void splitBodenbelaege();
    void checkIfFavorite(SceneObject& toCheck);
    void SelectBodenbelag(const std::string& BelagName);
    void closeBelaege();
    // Called by a category tap before it makes the tapped category current:
    // keeps the category of the covering that is laid (once per browse), so
    // that leaving the panel without a choice gives it back. Else the planks'
    // next pass looks for the laid covering's pictures under the browsed
    // category, finds none and lays white planks (or a laminate as carpet).
    void keepLaidKategorie(const std::string& current);

    // Whether the covering list has come in (empty or not).
    bool listsLoaded() const { return loaded_; }
    // Belag_Content's child 1 / 0 / 0 / 1: the grid container.
    SceneObject* gridContainer() const;

    std::string typeName() const override { return "ShowBodenbelaege"; }

private:
    Routine load();
    void clearGrid(SceneObject& grid);
    void filterCurrentCategory();
    void buildGrid(SceneObject* grid);
    void CreateBodenbelag(const std::string& BodenbelagName);

    bool loaded_ = false;
    std::optional<std::string> laidKategorie_;
};

}  // namespace korva
