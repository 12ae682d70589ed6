/*
 * Converts decoded pixel buffers: CMYK to opaque RGBA, averaging down to a smaller size, Exif
 * turns and a vertical flip. The functions keep no state between calls; cmykToRgba and flipRows
 * change the caller's buffer, while shrink and a real turn in orient fill a new image. decodedSize
 * only computes numbers, and its result never exceeds the source on either side, which is what
 * shrink needs of its target. Pixel offsets and box limits come from two small helpers at the top.
 */
#include "platform/storage/ImageCodecPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace korva {
namespace {

std::size_t pixelIndex(int x, int y, int width) {
    // Widening before the multiplication keeps the byte offset of a large image from overflowing
    // int.
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
}

// Source column range [starts[i], starts[i + 1]) of output column i.
std::vector<int> boxStarts(int from, int to) {
    // One entry more than there are columns, so the last box has an end too. Shrinking 5 to 2
    // gives 0, 2, 5: boxes of two and three pixels, without gap or overlap. While to <= from, no
    // box is empty.
    std::vector<int> starts(static_cast<std::size_t>(to) + 1);
    for (int i = 0; i <= to; ++i)
        starts[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<std::int64_t>(i) * from / to);
    return starts;
}

}  // namespace

void cmykToRgba(PixelBytes& pixels, bool inverted) {
    // Testing i + 3 leaves an incomplete last pixel untouched and copes with an empty buffer.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        std::uint8_t* p = &pixels[i];
        unsigned k = inverted ? p[3] : 255u - p[3];
        for (int c = 0; c < 3; ++c) {
            // Both forms are brought to "255 means no ink", so colour and black simply multiply.
            // With paper 200 and k 128, (25600 + 127) / 255 gives 100.
            unsigned paper = inverted ? p[c] : 255u - p[c];
            p[c] = static_cast<std::uint8_t>((paper * k + 127) / 255);
        }
        p[3] = 255;
    }
}

std::pair<int, int> decodedSize(int width, int height, const DecodeSize& size) {
    if (size.aspect == Aspect::Stretch) {
        // Each side on its own, then the long-side limit for both alike.
        const int w = size.coverWidth > 0 ? std::min(width, size.coverWidth) : width;
        const int h = size.coverHeight > 0 ? std::min(height, size.coverHeight) : height;
        return decodedSize(w, h, DecodeSize{.maxSide = size.maxSide});
    }
    double scale = 1.0;
    // The larger ratio makes both sides reach the box; a side left at 0 asks for nothing. 4000 x
    // 3000 for a 1000 x 1000 box scales by 1/3, giving 1334 x 1000.
    if (size.coverWidth > 0 || size.coverHeight > 0)
        scale = std::max(static_cast<double>(size.coverWidth) / width, static_cast<double>(size.coverHeight) / height);
    if (size.maxSide > 0) scale = std::min(scale, static_cast<double>(size.maxSide) / std::max(width, height));
    if (scale >= 1.0) return {width, height};
    // The small subtraction stops floating-point noise just above a whole number from adding a
    // pixel.
    auto scaled = [scale](int side) { return std::max(1, static_cast<int>(std::ceil(side * scale - 1e-9))); };
    std::pair<int, int> out{scaled(width), scaled(height)};
    // Rounding up to cover must not break the long-side limit.
    if (size.maxSide > 0) {
        out.first = std::min(out.first, size.maxSide);
        out.second = std::min(out.second, size.maxSide);
    }
    return out;
}

DecodedImage shrink(const DecodedImage& image, int width, int height) {
    DecodedImage out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const std::vector<int> columns = boxStarts(image.width, width);
    const std::vector<int> rows = boxStarts(image.height, height);
    // Per output column: alpha-weighted red, green, blue, then alpha and the
    // plain colour sums for boxes that are wholly transparent.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * 7);
    for (int oy = 0; oy < height; ++oy) {
        // The sums serve one output row at a time and must start at zero for each.
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = rows[static_cast<std::size_t>(oy)], y1 = rows[static_cast<std::size_t>(oy) + 1];
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = &image.rgba[pixelIndex(0, y, image.width)];
            for (int ox = 0; ox < width; ++ox) {
                std::uint64_t* s = &sums[static_cast<std::size_t>(ox) * 7];
                const int x1 = columns[static_cast<std::size_t>(ox) + 1];
                for (int x = columns[static_cast<std::size_t>(ox)]; x < x1; ++x) {
                    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
                    const std::uint64_t a = p[3];
                    // Weighting by alpha means an opaque 200 beside a fully transparent 0 averages
                    // to 200, not 100; the alpha itself becomes 128.
                    s[0] += p[0] * a, s[1] += p[1] * a, s[2] += p[2] * a, s[3] += a;
                    s[4] += p[0], s[5] += p[1], s[6] += p[2];
                }
            }
        }
        for (int ox = 0; ox < width; ++ox) {
            const std::uint64_t* s = &sums[static_cast<std::size_t>(ox) * 7];
            // The number of source pixels in the box. It is a divisor below, so a target larger
            // than the source, with its empty boxes, would divide by zero.
            const auto count = static_cast<std::uint64_t>(columns[static_cast<std::size_t>(ox) + 1] -
                                                          columns[static_cast<std::size_t>(ox)]) *
                               static_cast<std::uint64_t>(y1 - y0);
            std::uint8_t* p = &out.rgba[pixelIndex(ox, oy, width)];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(s[3] > 0 ? (s[c] + s[3] / 2) / s[3] : (s[4 + c] + count / 2) / count);
            p[3] = static_cast<std::uint8_t>((s[3] + count / 2) / count);
        }
    }
    return out;
}

DecodedImage orient(DecodedImage image, int orientation) {
    if (orientation < 2 || orientation > 8) return image;
    const int w = image.width, h = image.height;
    // Orientations 5 to 8 swap width and height.
    const bool turned = orientation >= 5;
    DecodedImage out;
    out.width = turned ? h : w;
    out.height = turned ? w : h;
    out.rgba.resize(image.rgba.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Works backwards from each output pixel to its source, so every output pixel is
            // written exactly once. For orientation 6 on a 3 x 2 image, output (0, 0) reads source
            // (0, 1): the bottom left corner moves to the top left, a clockwise quarter turn.
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x, sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y, sy = x; break;
                case 6: sx = y, sy = h - 1 - x; break;
                case 7: sx = w - 1 - y, sy = h - 1 - x; break;
                case 8: sx = w - 1 - y, sy = x; break;
            }
            std::copy_n(&image.rgba[pixelIndex(sx, sy, w)], 4, &out.rgba[pixelIndex(x, y, out.width)]);
        }
    }
    return out;
}

void flipRows(DecodedImage& image) {
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    // The two rows move towards each other; an odd middle row stays put, and a height of 0 never
    // enters the loop.
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = image.rgba.data() + static_cast<std::size_t>(top) * row;
        std::swap_ranges(a, a + row, image.rgba.data() + static_cast<std::size_t>(bottom) * row);
    }
}

}  // namespace korva
