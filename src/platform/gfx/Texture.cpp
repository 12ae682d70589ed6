/*
 * Keeps a picture's pixels in memory and tells changes apart by a version number. The ways of
 * setting a whole picture end in the one setPixels that takes a PixelBytes, which checks the size,
 * stores the buffer and raises the version. Top-down input is flipped before it gets there. Two
 * atomic counters shared by the process give out ids and count living textures.
 */
#include "Texture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace korva {
namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::uint64_t> g_nextId{1};
}  // namespace

// Runs once per construction, as the initialiser of id_, so counting here matches the decrement in
// the destructor. Ids start at 1 and are not reused when a texture dies.
std::uint64_t Texture::nextId() {
    ++g_live;
    return g_nextId++;
}

Texture::~Texture() { --g_live; }
std::size_t Texture::liveCount() { return g_live; }

Texture::Texture(int width, int height) {
    PixelBytes px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
    setPixels(width, height, std::move(px));
}

void Texture::setPixels(int width, int height, const std::vector<std::uint8_t>& rgba) {
    setPixels(width, height, PixelBytes(rgba.begin(), rgba.end()));
}

void Texture::setPixels(int width, int height, PixelBytes rgba) {
    // A mismatch leaves picture and version untouched. A 2x3 picture needs exactly 2 * 3 * 4 = 24
    // bytes.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    ++version_;
}

void Texture::setPixelsTopDown(int width, int height, const std::uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return;
    std::size_t row = static_cast<std::size_t>(width) * 4;
    PixelBytes px(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(px.data() + static_cast<std::size_t>(height - 1 - y) * row, rgba + static_cast<std::size_t>(y) * row, row);
    setPixels(width, height, std::move(px));
}

void Texture::adoptPixelsTopDown(int width, int height, PixelBytes&& rgba) {
    std::size_t row = static_cast<std::size_t>(width) * 4;
    // Checked before the flip, because the swaps below would run past a buffer that is too short.
    if (width <= 0 || height <= 0 || rgba.size() != row * static_cast<std::size_t>(height)) return;
    // One pass over each pair of rows (two reads, two writes), not three
    // copies through a scratch row.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = rgba.data() + static_cast<std::size_t>(top) * row;
        std::uint8_t* b = rgba.data() + static_cast<std::size_t>(bottom) * row;
        // With height 5, rows 0 and 4 then 1 and 3 trade places, and row 2 stays.
        std::swap_ranges(a, a + row, b);
    }
    setPixels(width, height, std::move(rgba));
}

std::uint32_t Texture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    // Red ends up in the highest byte: bytes 255, 128, 0, 255 give 0xFF8000FF. Outside the picture
    // the result is 0, the same as a transparent black pixel.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace korva
