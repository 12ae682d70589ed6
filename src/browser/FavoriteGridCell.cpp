/*
 * Assembles a grid cell out of scene objects: a picture that is also a button, a caption on its
 * band, a star, and a letter tile when no picture could be loaded. The covering's name becomes the
 * cell's object name, which is what the star later looks up in SPFavoriten. No state is kept here:
 * counters, positions and press handlers belong to the calling grid, which also has to run
 * colourStar, because build does not check whether the covering is a favourite.
 */
#include "FavoriteGridCell.h"

#include <algorithm>
#include <cctype>

#include "browser/GridLayout.h"
#include "favourites/FavoriteButton.h"
#include "platform/IMG2Sprite.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/storage/DataFolder.h"
#include "platform/ui/Assets.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "shell/SettingsProvider.h"

namespace korva {
namespace {

// Gives null when no engine is current; useAppFont then leaves the text's font alone.
Assets* appAssets() { return Engine::hasCurrent() ? Engine::current().services().assets : nullptr; }

// Centred 65 units above the cell's bottom edge, the 120-unit-high caption covers heights 5 to
// 125, inside the 130-unit band.
void buildCaption(FavoriteGridCellParts& parts, const std::string& title) {
    SceneObject* caption = parts.cell->scene().create(FavoriteGridCell::kCaptionName, parts.cell);
    auto& rect = RectTransform::of(*caption);
    rect.setAnchors({0.5f, 0.0f});
    rect.setPivot({0.5f, 0.5f});
    rect.setSizeDelta(FavoriteGridCell::kCaptionSize);
    rect.setAnchoredPosition(FavoriteGridCell::kCaptionPosition);
    rect.setLocalScale({1.0f, 1.0f, 1.0f});
    auto* text = caption->addComponent<Text>();
    text->setText(title);
    text->setFontSize(FavoriteGridCell::kCaptionFontSize);
    text->setAlignment(TextAnchor::MiddleCenter);
    // Long covering names shrink rather than spill out of the cell.
    text->setBestFit(24);
    text->raycastTarget = false;
    FavoriteGridCell::useAppFont(*text);
    parts.caption = caption;
    parts.captionText = text;
}

void buildStar(FavoriteGridCellParts& parts) {
    SceneObject* star = parts.cell->scene().create(FavoriteGridCell::kStarName, parts.cell);
    parts.favoriteButton = star->addComponent<FavoriteButton>();
    parts.starButton = star->addComponent<Button>();
    parts.starImage = star->addComponent<Image>();
    parts.starImage->preserveAspect = true;
    // Only a starting look: SPFavoriten is not consulted here, so a favourite shows as one only
    // after colourStar has run.
    FavoriteButton::showStar(*parts.starImage, false);
    parts.starButton->targetGraphic = parts.starImage;
    auto& rect = RectTransform::of(*star);
    rect.setAnchors({1.0f, 1.0f});
    rect.setPivot({1.0f, 1.0f});
    rect.setSizeDelta(FavoriteGridCell::kStarSize);
    rect.setAnchoredPosition({0.0f, 0.0f});
    rect.setLocalScale({1.0f, 1.0f, 1.0f});
    parts.star = star;
}

}  // namespace

FavoriteGridCellParts FavoriteGridCell::build(SceneObject& container, const std::string& title,
                                              const std::string& pictureFolder) {
    FavoriteGridCellParts parts;
    parts.cell = attachCell(container, title);
    auto& rect = RectTransform::of(*parts.cell);
    // Read before the anchors below are set, so the value is the placement attachCell gave and not
    // one that re-anchoring may produce.
    parts.originOffset = rect.localPosition().x;
    rect.setAnchors({0.5f, 1.0f});
    rect.setPivot({0.5f, 0.5f});
    rect.setSizeDelta(kCellSize);
    rect.setLocalScale({1.0f, 1.0f, 1.0f});
    parts.button = parts.cell->addComponent<Button>();
    parts.image = parts.cell->addComponent<Image>();
    parts.button->targetGraphic = parts.image;
    parts.image->sprite = loadPicture(pictureFolder, title);
    parts.hasPicture = parts.image->sprite != nullptr;

    addCaptionBand(*parts.cell, kCaptionBandHeight);
    buildCaption(parts, title);
    buildStar(parts);
    // The share is 130 / 400 = 0.325, so the letter gets the upper 67.5 % of the cell and stays
    // off the caption.
    if (!parts.hasPicture) showPlaceholder(*parts.cell, *parts.image, title, kCaptionBandHeight / kCellSize.y);
    return parts;
}

bool FavoriteGridCell::isFavourite(const std::string& name) {
    const auto& list = SettingsProvider::GetInstance().SPFavoriten;
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Renaming the cell or moving the star to another parent changes which covering is checked.
// Without an image or a parent the star keeps its look and a warning is logged.
void FavoriteGridCell::colourStar(SceneObject& star) {
    auto* image = star.getComponent<Image>();
    SceneObject* cell = star.parent();
    if (!image || !cell) {
        Log::warning("checkIfFavorite: Stern ohne Bild oder Zelle");
        return;
    }
    FavoriteButton::showStar(*image, isFavourite(cell->name()));
}

void FavoriteGridCell::addCaptionBand(SceneObject& cell, float height) {
    SceneObject* band = cell.scene().create(kCaptionBandName, &cell);
    auto& rect = RectTransform::of(*band);
    // Anchors at both bottom corners make the band as wide as the cell; the width delta of 0 adds
    // nothing to that.
    rect.setAnchors({0.0f, 0.0f}, {1.0f, 0.0f});
    rect.setPivot({0.5f, 0.0f});
    rect.setSizeDelta({0.0f, height});
    rect.setAnchoredPosition({0.0f, 0.0f});
    auto* image = band->addComponent<Image>();
    image->color = kCaptionBand;
    image->raycastTarget = false;
}

SceneObject* FavoriteGridCell::attachCell(SceneObject& container, const std::string& name) {
    SceneObject* cell = container.scene().create(name, &container);
    RectTransform::of(*cell).setLocalPosition({0.0f, 0.0f, 0.0f});
    return cell;
}

SpritePtr FavoriteGridCell::loadPicture(const std::string& pictureFolder, const std::string& name,
                                        glm::vec2 displaySize) {
    // The name becomes part of a file path, so it is checked before the path is built. An empty
    // name returns null without a log line; other refused names are logged.
    if (!DataFolder::isSafeNamePart(name)) {
        if (!name.empty()) Log::warning("Kein Bild für einen Namen mit Pfadzeichen: " + name);
        return nullptr;
    }
    IMG2Sprite* loader = IMG2Sprite::instance();
    if (!loader) {
        Log::warning("Kein IMG2Sprite in der Szene, Bild fehlt: " + name);
        return nullptr;
    }
    // The cell's image fills the cell, whatever the picture's proportions.
    return loader->LoadNewSprite(pictureFolder + name + ".jpg", kPixelsPerUnit, displaySize, Aspect::Stretch);
}

void FavoriteGridCell::showPlaceholder(SceneObject& cell, Image& image, const std::string& name, float captionShare) {
    image.sprite = nullptr;
    image.color = kPlaceholderTile;
    SceneObject* letter = cell.scene().create(kPlaceholderName, &cell);
    auto& rect = RectTransform::of(*letter);
    rect.setAnchors({0.0f, captionShare}, {1.0f, 1.0f});
    rect.setPivot({0.5f, 0.5f});
    rect.setSizeDelta({0.0f, 0.0f});
    rect.setAnchoredPosition({0.0f, 0.0f});
    auto* text = letter->addComponent<Text>();
    text->setText(initialOf(name));
    text->setFontSize(150);
    text->setBestFit(24);
    text->setAlignment(TextAnchor::MiddleCenter);
    text->color = kPlaceholderLetter;
    // The letter's area overlaps the star, which was created earlier, so the letter must not catch
    // presses meant for the star.
    text->raycastTarget = false;
    useAppFont(*text);
}

// Skips leading white space, then reads the character's length from its first byte: " eiche" gives
// "E", while "ähre" starts with 0xC3, takes two bytes and stays "ä". A name that ends inside a
// character yields just the bytes left.
std::string FavoriteGridCell::initialOf(const std::string& name) {
    // isspace is undefined for negative values, which UTF-8 bytes can be as plain char, hence the
    // cast.
    auto first = std::find_if(name.begin(), name.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
    if (first == name.end()) return "?";
    auto lead = static_cast<unsigned char>(*first);
    if (lead < 0x80) return std::string(1, static_cast<char>(std::toupper(lead)));
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    auto start = static_cast<std::size_t>(first - name.begin());
    return name.substr(start, std::min(length, name.size() - start));
}

void FavoriteGridCell::useAppFont(Text& text) {
    if (Assets* assets = appAssets())
        if (FontPtr font = assets->font(kFont)) text.setFont(font);
}

// The caller owns both counters. With rows starting at 1, cells 1 and 2 stay in row 1 and cell 3
// makes it 2, the row number favouriteCell expects, so count a cell before placing it. A grid
// without a parent is still counted.
void FavoriteGridCell::countCell(SceneObject& grid, std::int32_t& cells, std::int32_t& rows, float rowGrowth) {
    ++cells;
    if (!GridLayout::startsNewRow(cells)) return;
    ++rows;
    if (SceneObject* holder = grid.parent()) {
        auto& rect = RectTransform::of(*holder);
        rect.setSizeDelta({0.0f, rect.sizeDelta().y + rowGrowth});
    }
}

void FavoriteGridCell::showNote(SceneObject& holder, const std::string& name, const std::string& text, bool show,
                                float fromTop) {
    SceneObject* note = holder.findChild(name);
    if (!note && !show) return;
    if (!note) {
        note = holder.scene().create(name, &holder);
        // Placement and style are set once, at creation; a later call with another fromTop changes
        // only the text and the visibility.
        auto& rect = RectTransform::of(*note);
        rect.setAnchors({0.5f, 1.0f});
        rect.setPivot({0.5f, 1.0f});
        rect.setSizeDelta({900.0f, 300.0f});
        rect.setAnchoredPosition({0.0f, -fromTop});
        auto* label = note->addComponent<Text>();
        label->setFontSize(44);
        label->setBestFit(24);
        label->setAlignment(TextAnchor::MiddleCenter);
        label->color = {108.0f / 255, 110.0f / 255, 114.0f / 255, 1.0f};
        label->raycastTarget = false;
        useAppFont(*label);
    }
    if (auto* label = note->getComponent<Text>()) label->setText(text);
    note->setActive(show);
}

}  // namespace korva
