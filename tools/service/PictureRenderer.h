#pragma once
#include <cstdint>
#include <vector>

#include "platform/storage/ImageCodec.h"

namespace korva::service {

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0..1
};

// How a floor covering looks, in the units of the real floor (metres).
enum class Surface {
    Wood,        // planks with grain, staggered joints
    StonePlank,  // planks in stone or concrete look
    Tile,        // square tiles with grout
    Cork,        // planks of pressed cork granules
    Carpet,      // wall-to-wall pile
    CarpetTile,  // square pile tiles laid quarter-turned
};

struct Look {
    Surface surface = Surface::Wood;
    Rgb base;    // main tone
    Rgb accent;  // second tone: grain, veins, fibres
    double plankWidth = 0.194;
    double plankLength = 1.286;
    std::uint32_t seed = 1;
};

enum class PictureKind {
    Photo,          // a catalogue photo: a floor sample seen from above the floor, softly lit
    PlankTexture,   // one plank seen straight down, its long side vertical
    CarpetTexture,  // a square-ish piece of the pile
};

enum class Encoding { Jpeg, Png };

struct PictureRecipe {
    Look look;
    PictureKind kind = PictureKind::Photo;
    int variant = 0;  // which plank of the covering a texture shows (tone, grain)
    int width = 0, height = 0;
    Encoding encoding = Encoding::Jpeg;
};

// Deterministic: the same recipe gives the same pixels on every run.
DecodedImage renderPixels(const PictureRecipe& recipe);

// renderPixels encoded as the recipe asks; empty when encoding fails.
std::vector<std::uint8_t> renderPicture(const PictureRecipe& recipe);

}  // namespace korva::service
