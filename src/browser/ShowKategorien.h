#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

class SceneObject;

// The category grid: one 1000 x 400 cell a named category, in one column,
// inside Content. A tapped cell makes its category current and opens the
// covering panel, which it fills through "BelagController".
class ShowKategorien : public Component {
public:
    static constexpr glm::vec2 kCellSize{1000.0f, 400.0f};
    static constexpr glm::vec2 kCaptionSize{400.0f, 100.0f};
    static constexpr glm::vec2 kCaptionPosition{0.0f, -350.0f};
    static constexpr int kCaptionFontSize = 60;
    static constexpr const char* kNotAvailable = "Derzeit nicht verfügbar";
    static constexpr const char* kNoCatalogue =
        "Noch kein Katalog geladen. Bitte verbinden Sie sich mit dem Internet und versuchen Sie es auf der "
        "Startseite erneut.";
    static constexpr const char* kNoCatalogueName = "Kein Katalog";

    Ref<SceneObject> Content;
    std::string path;
    std::int32_t placeHolder = -500;
    Ref<SceneObject> Kategorie_Content;
    Ref<SceneObject> Belag_Content;

    void Start() override;

    void CreateKategorien();
    void setKategorie(const std::string& KatNumber);
    void closeKategorie();
    void CreateNotAvailable();
    // Takes the cells away and the container back to its first size, for a
    // list that came in fresh after the stored one was shown.
    void clearKategorien();
    // The notice for a panel without any category list, beside the grid
    // (Content's parent), so it is no cell and does not scroll away.
    void showNoCatalogue(bool show);

    std::string typeName() const override { return "ShowKategorien"; }

private:
    void createCell(const std::string& name, const std::string& KatNumber, std::int32_t k);
    void ensurePath();

    std::optional<glm::vec2> firstSize_;  // the container's size before the first cell
};

}  // namespace korva
