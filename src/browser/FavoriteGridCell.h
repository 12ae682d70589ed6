#pragma once
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "platform/gfx/Sprite.h"

namespace korva {

class SceneObject;
class Button;
class Image;
class Text;
class FavoriteButton;

// The parts of one favourite grid cell, for the grid that wires them.
struct FavoriteGridCellParts {
    SceneObject* cell = nullptr;
    Button* button = nullptr;
    Image* image = nullptr;
    SceneObject* caption = nullptr;
    Text* captionText = nullptr;
    SceneObject* star = nullptr;
    Button* starButton = nullptr;
    Image* starImage = nullptr;
    FavoriteButton* favoriteButton = nullptr;
    bool hasPicture = false;
    // The cell's horizontal local position right after it was attached.
    float originOffset = 0.0f;
};

// The 400 x 400 picture cell with a caption and a favourite star that the
// covering grid and both favourites grids build. The star's parent is the
// cell, named after the covering: the favourite check and the star's toggle
// read the name from there.
class FavoriteGridCell {
public:
    static constexpr glm::vec2 kCellSize{400.0f, 400.0f};
    // The caption lives on a light band over the lower part of the picture.
    // The band takes less than a third of the cell, so the floor in the
    // picture (its lower half) stays mostly in view; the caption keeps to it.
    static constexpr float kCaptionBandHeight = 130.0f;
    static constexpr glm::vec2 kCaptionSize{380.0f, kCaptionBandHeight - 10.0f};
    static constexpr glm::vec2 kCaptionPosition{0.0f, kCaptionBandHeight / 2.0f};
    static constexpr int kCaptionFontSize = 45;
    static constexpr glm::vec2 kStarSize{110.0f, 110.0f};
    static constexpr const char* kStarName = "Favorit_Button";
    static constexpr const char* kCaptionName = "Beschriftung";
    static constexpr const char* kPlaceholderName = "Platzhalter";
    static constexpr const char* kCaptionBandName = "Beschriftung Grund";
    static constexpr glm::vec4 kCaptionBand{1.0f, 1.0f, 1.0f, 0.82f};
    static constexpr const char* kFont = "Fonts/OpenSans-Bold";
    static constexpr float kPixelsPerUnit = 100.0f;
    // A cell without picture: its initial on a quiet tile.
    static constexpr glm::vec4 kPlaceholderTile{0.89f, 0.87f, 0.84f, 1.0f};
    static constexpr glm::vec4 kPlaceholderLetter{0.55f, 0.53f, 0.50f, 1.0f};

    // Builds the cell for `title` as the last child of `container`, loading
    // pictureFolder + title + ".jpg"; the grid then sets its local position
    // and wires the two buttons. The star starts white.
    static FavoriteGridCellParts build(SceneObject& container, const std::string& title,
                                       const std::string& pictureFolder);

    // Counts one more cell of a favourites grid; a cell that opens a new row
    // also grows the grid's holder (its parent) by `rowGrowth`.
    static void countCell(SceneObject& grid, std::int32_t& cells, std::int32_t& rows, float rowGrowth);

    // Whether the name is in SPFavoriten, compared exactly.
    static bool isFavourite(const std::string& name);
    // The favourite star when the star's parent names a favourite, else the
    // outline (FavoriteButton::showStar).
    static void colourStar(SceneObject& star);

    // --- shared by every browser grid ---------------------------------
    // A new UI element under `container`. Our canvas has its world origin in
    // the screen's lower left corner, so a cell attached there keeping its
    // world placement would land at the screen's edge; cells start at the
    // container's pivot instead, which makes the origin offset 0.
    static SceneObject* attachCell(SceneObject& container, const std::string& name);
    // pictureFolder + name + ".jpg" through the scene's image loader; none
    // for a name that is no single file name or a file that is not there.
    // Decoded no larger than the cell shows it, however large the file's picture.
    static SpritePtr loadPicture(const std::string& pictureFolder, const std::string& name,
                                 glm::vec2 displaySize = kCellSize);
    // A light band across the cell's bottom, under a caption built after it,
    // so a dark picture never swallows the text.
    static void addCaptionBand(SceneObject& cell, float height);
    // Turns a cell without picture into a tile with the name's initial, in
    // the part of the cell above `captionShare` (a fraction of its height).
    static void showPlaceholder(SceneObject& cell, Image& image, const std::string& name, float captionShare);
    // The first character of a UTF-8 name, upper case for ASCII; "?" for none.
    static std::string initialOf(const std::string& name);
    // The app's font and sprites, when the engine has an asset service.
    static void useAppFont(Text& text);
    // A quiet line of text hanging `fromTop` below the top of `holder`, in
    // place of a grid that has nothing to show: made under `name` the first
    // time it is shown, then only shown, hidden or given another text.
    static void showNote(SceneObject& holder, const std::string& name, const std::string& text, bool show,
                         float fromTop);
};

}  // namespace korva
