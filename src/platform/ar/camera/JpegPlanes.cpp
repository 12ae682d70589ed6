/*
 * Splits a JPEG into its brightness and colour planes with TurboJPEG, and turns a rectangle of
 * them into RGBA or BGR on request. decode() checks the header, sizes the planes by the
 * subsampling and fills them; the object then goes out as const, and convert(), through which both
 * colour outputs run, only reads it. Both steps borrow the handle of threadDecompressor() and
 * discard it after a failed library call.
 */
#include "JpegPlanes.h"

#include <cstring>
#include <vector>

#include <turbojpeg.h>

#include "platform/storage/TurboJpegHandles.h"

namespace korva::ar {

std::shared_ptr<const JpegPlanes> JpegPlanes::decode(const std::uint8_t* data, std::size_t size) {
    tjhandle tj = threadDecompressor();
    // The size test comes before the two byte reads. FF D8 opens every JPEG, so other data never
    // reaches the library.
    if (!tj || !data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return nullptr;
    int width = 0, height = 0, subsampling = -1, colourSpace = -1;
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &width, &height, &subsampling, &colourSpace) !=
        0) {
        discardThreadDecompressor();
        return nullptr;
    }
    bool grey = subsampling == TJSAMP_GRAY;
    // The subsampling indexes the two MCU tables below, so it must be in range first.
    if (width <= 0 || height <= 0 || subsampling < 0 || subsampling >= TJ_NUMSAMP ||
        !(colourSpace == TJCS_YCbCr || (grey && colourSpace == TJCS_GRAY)))
        return nullptr;
    auto planes = std::shared_ptr<JpegPlanes>(new JpegPlanes);
    planes->subsampling_ = subsampling;
    // An MCU spans 8 colour samples each way where colour is stored once: 4:2:0 has 16 x 16, so
    // both steps are 2; 4:2:2 has 16 x 8, so 2 and 1.
    planes->stepX_ = tjMCUWidth[subsampling] / 8;
    planes->stepY_ = tjMCUHeight[subsampling] / 8;
    planes->luma_.create(height, width, CV_8UC1);
    unsigned char* out[3] = {planes->luma_.data, nullptr, nullptr};
    int strides[3] = {width, 0, 0};
    if (!grey) {
        // Plane 1 stands for both colour planes, which share one size: 320 x 240 for a 640 x 480
        // picture in 4:2:0.
        int cw = tjPlaneWidth(1, width, subsampling), ch = tjPlaneHeight(1, height, subsampling);
        planes->cb_.create(ch, cw, CV_8UC1);
        planes->cr_.create(ch, cw, CV_8UC1);
        out[1] = planes->cb_.data;
        out[2] = planes->cr_.data;
        strides[1] = strides[2] = cw;
    }
    if (tjDecompressToYUVPlanes(tj, data, static_cast<unsigned long>(size), out, width, strides, height, 0) != 0) {
        // A picture damaged in the file (a recording cut off in its last
        // picture, a few bad bytes) still decodes, its damaged part filled
        // in, as FFmpeg shows it too: one odd picture, not a dead camera.
        bool damaged = tjGetErrorCode(tj) == TJERR_WARNING;
        // Only after tjGetErrorCode() has read the handle, which holds the error.
        discardThreadDecompressor();
        if (!damaged) return nullptr;
    }
    return planes;
}

bool JpegPlanes::convert(cv::Rect part, int pixelFormat, int bytesPerPixel, std::uint8_t* out) const {
    // Clipping changes a part that reaches outside the picture, so such a part is refused, not
    // cut.
    if (part.empty() || (part & cv::Rect(0, 0, cols(), rows())) != part) return false;
    // The colour planes can only be entered at one of their own pixels: start
    // at the one that covers the part's corner and drop what lies before it.
    int x0 = part.x - part.x % stepX_, y0 = part.y - part.y % stepY_;
    // With a step of 2, a part at x = 101 and 50 wide starts at 100 and becomes 51 wide.
    int width = part.x + part.width - x0, height = part.y + part.height - y0;
    const unsigned char* in[3] = {luma_.ptr(y0) + x0, nullptr, nullptr};
    int strides[3] = {static_cast<int>(luma_.step), 0, 0};
    if (!cb_.empty()) {
        in[1] = cb_.ptr(y0 / stepY_) + x0 / stepX_;
        in[2] = cr_.ptr(y0 / stepY_) + x0 / stepX_;
        strides[1] = static_cast<int>(cb_.step);
        strides[2] = static_cast<int>(cr_.step);
    }
    bool aligned = x0 == part.x && y0 == part.y;
    std::vector<std::uint8_t> wider;
    std::uint8_t* target = out;
    // The widened rows would overrun the caller's buffer, which has room for the part alone.
    if (!aligned) {
        wider.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytesPerPixel);
        target = wider.data();
    }
    tjhandle tj = threadDecompressor();
    if (!tj || tjDecodeYUVPlanes(tj, in, strides, subsampling_, target, width, width * bytesPerPixel, height,
                                 pixelFormat, 0) != 0) {
        discardThreadDecompressor();
        return false;
    }
    if (!aligned) {
        std::size_t row = static_cast<std::size_t>(part.width) * bytesPerPixel;
        // In the example above each row is copied from one pixel in, 4 bytes for RGBA.
        for (int y = 0; y < part.height; ++y)
            std::memcpy(out + static_cast<std::size_t>(y) * row,
                        wider.data() + (static_cast<std::size_t>(y + part.y - y0) * width + (part.x - x0)) *
                                           bytesPerPixel,
                        row);
    }
    return true;
}

bool JpegPlanes::toRgba(cv::Rect part, std::uint8_t* out) const { return convert(part, TJPF_RGBA, 4, out); }

cv::Mat JpegPlanes::toBgr() const {
    cv::Mat bgr(rows(), cols(), CV_8UC3);
    // The whole picture starts at (0, 0), so it is aligned and goes straight into bgr without the
    // extra buffer.
    if (!convert(cv::Rect(0, 0, cols(), rows()), TJPF_BGR, 3, bgr.data)) return {};
    return bgr;
}

}  // namespace korva::ar
