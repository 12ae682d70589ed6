#pragma once
#include <utility>

#include "platform/storage/ImageCodec.h"

namespace korva {

// Pixel work the decoders share after the libraries are done: colour model,
// size, orientation and row order. Images are RGBA8, rows top-down.

// CMYK as a JPEG holds it, four bytes a pixel, into opaque RGBA in place.
// Inverted is the image editors' form: 255 means no ink.
void cmykToRgba(PixelBytes& pixels, bool inverted);

// The size a width x height picture is decoded at for `size`: the smallest
// that still covers the cover box (each side on its own when stretched)
// and fits maxSide, never larger than the picture itself, never below 1 x 1.
std::pair<int, int> decodedSize(int width, int height, const DecodeSize& size);

// Each output pixel the average of the source pixels it covers, colour
// weighted by alpha so that transparent pixels do not darken the edges.
// width <= image.width, height <= image.height.
DecodedImage shrink(const DecodedImage& image, int width, int height);

// Turns the picture as Exif orientation 2..8 asks; 1 (or anything else)
// leaves it as it is.
DecodedImage orient(DecodedImage image, int orientation);

void flipRows(DecodedImage& image);

}  // namespace korva
