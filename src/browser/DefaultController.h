#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace korva {

// Fetches the category list when its object starts and hands it to the
// ShowKategorien beside it (the stored list first, so the grid is there
// offline too); also the general navigation of the browser
// scenes (goToHome, goToFavoriten, goToCategory, goToEditor).
class DefaultController : public Component {
public:
    // Positions the arrays hold before a list arrives; a longer list makes
    // them grow, so no category is dropped.
    static constexpr std::size_t kInitialSlots = 20;
    static constexpr const char* kLoadedLine = "Kategorien geladen";

    std::string url;
    std::string JSON_Kategorien;
    std::string JSON_Bodenbelaege;
    std::vector<std::string> Kategorien = std::vector<std::string>(kInitialSlots);
    std::vector<std::string> KategorienNumber = std::vector<std::string>(kInitialSlots);

    void Start() override;

    void goToHome();
    void goToFavoriten();
    void goToCategory();
    void goToEditor();

    std::string typeName() const override { return "DefaultController"; }

private:
    Routine load();
    void selectKategorie();
    // Neither a fresh nor a stored category list: the panel says so.
    void showNoCatalogue();

    bool built_ = false;  // the grid holds cells of JSON_Kategorien
};

}  // namespace korva
