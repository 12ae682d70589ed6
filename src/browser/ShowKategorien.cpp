/*
 * Turns the category names held by the DefaultController on the same object into a column of
 * tappable picture cells. CreateKategorien walks the names and lets createCell add a cell, its
 * caption and picture and a little more container height. A tap runs setKategorie, which stores
 * the category number in the SettingsProvider, swaps the two panels and has ShowBodenbelaege
 * rebuild its list. Cells are appended and the height adds up, so a second CreateKategorien needs
 * clearKategorien first, which also restores the size remembered in firstSize_.
 */
#include "ShowKategorien.h"

#include "browser/DefaultController.h"
#include "browser/FavoriteGridCell.h"
#include "browser/GridLayout.h"
#include "browser/ShowBodenbelaege.h"
#include "catalogue/CatalogueStore.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/storage/DataFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "shell/SettingsProvider.h"

namespace korva {
namespace {

// The anchor is the cell's top edge and the pivot the caption's centre. At y = -350 a caption 100
// high covers 300 to 400 below the top, the lowest strip of a cell 400 high. With raycastTarget
// off, the text does not catch the tap meant for the cell's button.
Text* addCaption(SceneObject& cell, const std::string& text, TextAnchor alignment, glm::vec4 colour) {
    SceneObject* caption = cell.scene().create(FavoriteGridCell::kCaptionName, &cell);
    auto& rect = RectTransform::of(*caption);
    rect.setAnchors({0.5f, 1.0f});
    rect.setPivot({0.5f, 0.5f});
    rect.setSizeDelta(ShowKategorien::kCaptionSize);
    rect.setAnchoredPosition(ShowKategorien::kCaptionPosition);
    rect.setLocalScale({1.0f, 1.0f, 1.0f});
    auto* label = caption->addComponent<Text>();
    label->setText(text);
    label->setFontSize(ShowKategorien::kCaptionFontSize);
    label->setAlignment(alignment);
    label->setBestFit(24);
    label->color = colour;
    label->raycastTarget = false;
    FavoriteGridCell::useAppFont(*label);
    return label;
}

// Sets anchors, pivot, size and scale but no position, so callers set the position afterwards.
void placeCell(SceneObject& cell, glm::vec2 size) {
    auto& rect = RectTransform::of(cell);
    rect.setAnchors({0.5f, 1.0f});
    rect.setPivot({0.5f, 0.5f});
    rect.setSizeDelta(size);
    rect.setLocalScale({1.0f, 1.0f, 1.0f});
}

}  // namespace

void ShowKategorien::Start() { ensurePath(); }

// A path that is already set stays. Without a file service it remains empty, and CreateKategorien
// tries again, so it does not depend on Start having run.
void ShowKategorien::ensurePath() {
    if (!path.empty()) return;
    if (DataFolder* files = engine().services().files)
        path = files->root() + "/" + CatalogueStore::kPictureFolder + "/";
}

void ShowKategorien::CreateKategorien() {
    ensurePath();
    auto* source = object().getComponent<DefaultController>();
    if (!source || !Content) {
        Log::error("ShowKategorien: kein DefaultController oder kein Content");
        return;
    }
    // Taken once, before createCell first enlarges the container; a later reading would include
    // the growth of earlier cells.
    if (!firstSize_) firstSize_ = RectTransform::of(*Content).sizeDelta();
    // k numbers the cells shown and j the list entries. For the names "A", "", "B" the cells get k
    // = 1 and 2, so no gap appears, while "B" still takes its number from index 2.
    std::int32_t k = 1;
    for (std::size_t j = 0; j < source->Kategorien.size(); ++j) {
        const std::string& name = source->Kategorien[j];
        if (name.empty()) continue;
        // The two lists are matched by index. If the number list is shorter, the cell is still
        // made, with an empty number.
        const std::string number = j < source->KategorienNumber.size() ? source->KategorienNumber[j] : std::string{};
        createCell(name, number, k);
        ++k;
    }
}

void ShowKategorien::createCell(const std::string& name, const std::string& KatNumber, std::int32_t k) {
    SceneObject& grid = *Content;
    SceneObject* cell = FavoriteGridCell::attachCell(grid, name);
    // Read before placeCell changes the anchors, so categoryCell gets the x the cell had when it
    // was attached.
    const float x0 = RectTransform::of(*cell).localPosition().x;
    auto* button = cell->addComponent<Button>();
    auto* image = cell->addComponent<Image>();
    button->targetGraphic = image;
    // The listener asks the Ref at each tap and does nothing if the component is gone. It holds
    // its own copy of KatNumber, because the string behind the reference ends with the loop pass
    // in CreateKategorien.
    Ref<ShowKategorien> self(this);
    button->onClick.addListener("setKategorie", [self, KatNumber] {
        if (ShowKategorien* grid = self.get()) grid->setKategorie(KatNumber);
    });
    FavoriteGridCell::addCaptionBand(*cell, kCaptionSize.y);  // readable on any picture, like the covering cells
    addCaption(*cell, name, TextAnchor::UpperCenter, rgba8(50, 50, 50, 255));
    placeCell(*cell, kCellSize);
    RectTransform::of(*cell).setLocalPosition(GridLayout::categoryCell(k, x0, placeHolder));
    image->sprite = FavoriteGridCell::loadPicture(path, name, kCellSize);
    if (!image->sprite) FavoriteGridCell::showPlaceholder(*cell, *image, name, 0.25f);

    auto& container = RectTransform::of(grid);
    // One kCategoryGrowth per cell, so three cells add three times that height to the first size.
    container.setSizeDelta({0.0f, container.sizeDelta().y + GridLayout::kCategoryGrowth});
}

// Destruction waits for the end of the frame; hidden now, the old cells
// are out of this frame's picture and presses.
void ShowKategorien::clearKategorien() {
    SceneObject* grid = Content.get();
    if (!grid) return;
    // A copy, so the loop does not depend on the grid's own child list while cells are being
    // destroyed.
    const std::vector<SceneObject*> old = grid->children();
    for (SceneObject* cell : old) {
        cell->setActive(false);
        cell->destroy();
    }
    // firstSize_ keeps its value, so the next CreateKategorien grows from the same base. It is
    // unset if no cells were ever requested, and then the size is left alone.
    if (firstSize_) RectTransform::of(*grid).setSizeDelta(*firstSize_);
}

// Below the strip with the current covering, where the first cell would be.
void ShowKategorien::showNoCatalogue(bool show) {
    SceneObject* grid = Content.get();
    SceneObject* holder = grid ? grid->parent() : nullptr;
    if (!holder) return;
    FavoriteGridCell::showNote(*holder, kNoCatalogueName, kNoCatalogue, show, 220.0f);
}

void ShowKategorien::setKategorie(const std::string& KatNumber) {
    SceneObject* belag = scene().find(ShowBodenbelaege::kObjectName);
    auto* coverings = belag ? belag->getComponent<ShowBodenbelaege>() : nullptr;
    // Has to come before the next assignment, since it passes on the number of the category being
    // left.
    if (coverings) coverings->keepLaidKategorie(SettingsProvider::GetInstance().aktKategorie);
    SettingsProvider::GetInstance().aktKategorie = KatNumber;
    Log::warning("AKTUELLE KATEGORIE: " + KatNumber);
    if (SceneObject* panel = Kategorie_Content.get()) panel->setActive(false);
    if (SceneObject* panel = Belag_Content.get()) panel->setActive(true);
    Log::info(KatNumber);
    if (!coverings) {
        Log::error("setKategorie: kein BelagController mit ShowBodenbelaege");
        return;
    }
    // Comes last, when the new number is already current and the covering panel is active.
    coverings->splitBodenbelaege();
}

void ShowKategorien::closeKategorie() {
    if (SceneObject* panel = Kategorie_Content.get()) panel->setActive(false);
}

// The caption's given turn (a half turn about the screen's normal once
// normalised) would stand the text on its head, so it stays upright.
void ShowKategorien::CreateNotAvailable() {
    // This tile gets no button and does not enlarge the container. Its width follows the screen:
    // 1080 pixels give a tile 880 wide.
    if (!Content) return;
    SceneObject* cell = FavoriteGridCell::attachCell(*Content, "");
    cell->addComponent<Image>()->color = FavoriteGridCell::kPlaceholderTile;
    addCaption(*cell, kNotAvailable, TextAnchor::MiddleCenter, rgba8(145, 145, 145, 144));
    placeCell(*cell, {static_cast<float>(engine().screenSize().x) - 200.0f, 400.0f});
    RectTransform::of(*cell).setLocalPosition({4.25f, -1000.0f, 0.0f});
}

}  // namespace korva
