#pragma once
#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

namespace korva::ar {

// One JPEG picture decoded only as far as its own planes: the brightness at
// full size and the two colour planes at the size the file keeps them
// (usually half and half). A Motion-JPEG camera picture is searched for the
// marker in brightness only, and only the part the screen shows needs its
// colours, so the colour conversion of every pixel that a decode to BGR
// makes is left out: it was a third of the decode's time.
class JpegPlanes {
public:
    // None for data that is no JPEG this can decode (no Huffman tables, an
    // unusual colour space or subsampling, a header it cannot read). A
    // picture whose data is damaged or cut off decodes as far as it goes.
    static std::shared_ptr<const JpegPlanes> decode(const std::uint8_t* data, std::size_t size);

    int cols() const { return luma_.cols; }
    int rows() const { return luma_.rows; }
    // The brightness plane, which is the grey picture (JPEG's brightness
    // weighs red, green and blue as a grey conversion does).
    const cv::Mat& luma() const { return luma_; }
    // Writes the colours of `part` (inside the picture) as RGBA rows, top
    // down, part.width pixels a row. False if the conversion fails.
    bool toRgba(cv::Rect part, std::uint8_t* out) const;
    // The whole picture as BGR, for the rarer work that needs every pixel in
    // colour (a lens to straighten, a crop to cut again).
    cv::Mat toBgr() const;

private:
    bool convert(cv::Rect part, int pixelFormat, int bytesPerPixel, std::uint8_t* out) const;

    cv::Mat luma_, cb_, cr_;  // cb_ and cr_ empty for a grey picture
    int subsampling_ = 0;
    int stepX_ = 1, stepY_ = 1;  // luma pixels per colour plane pixel
};

}  // namespace korva::ar
