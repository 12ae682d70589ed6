#pragma once
#include <cstdint>
#include <span>

namespace korva {

// What the segments before a JPEG's scan say about how to show its pixels;
// TurboJPEG reads neither of these.
struct JpegMarkers {
    // An APP14 "Adobe" segment: four-component pixels are then stored
    // inverted (0 is full ink), as image editors write CMYK.
    bool adobe = false;
    // Exif orientation 1..8; 1 when there is none or it cannot be read.
    int orientation = 1;
};

// Reads the segments up to the first scan; anything malformed ends the
// reading with what was found so far, the decoder judges the rest.
JpegMarkers readJpegMarkers(std::span<const std::uint8_t> bytes);

}  // namespace korva
