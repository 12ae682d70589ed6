#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/PixelBytes.h"

namespace korva {

// An RGBA8 picture, rows bottom-up (row 0 is the bottom row, as GL expects).
// Shared by std::shared_ptr: a texture nothing refers to any more is freed,
// together with its GPU copy (backendData's deleter).
class Texture {
public:
    Texture() = default;
    Texture(int width, int height);  // opaque white
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    const PixelBytes& pixels() const { return pixels_; }
    // Replaces size and content; rows bottom-up, 4 bytes a pixel.
    void setPixels(int width, int height, PixelBytes rgbaBottomUp);
    void setPixels(int width, int height, const std::vector<std::uint8_t>& rgbaBottomUp);
    // Same from top-down rows, as decoders give them.
    void setPixelsTopDown(int width, int height, const std::uint8_t* rgba);
    // Same, taking over a decoder's buffer: the rows are flipped in place, so
    // a freshly decoded picture costs no second allocation.
    void adoptPixelsTopDown(int width, int height, PixelBytes&& rgba);
    std::uint32_t pixel(int x, int y) const;  // 0xRRGGBBAA
    // The pixels to overwrite in place, counted as a change: a picture that
    // is replaced every frame (the camera's) keeps its one buffer.
    std::uint8_t* editPixels() {
        ++version_;
        return pixels_.data();
    }

    std::uint64_t version() const { return version_; }  // bumped by every change
    std::uint64_t id() const { return id_; }

    // Seen mostly edge-on (a far floor): the backend filters it along the
    // view as well as across where it can, so detail across stays sharp.
    bool anisotropic = false;
    // Replaced every frame at the same size: the backend updates its copy in
    // place and makes no mipmaps.
    bool streamed = false;

    // GPU-side copy owned by the render backend.
    mutable std::shared_ptr<void> backendData;
    mutable std::uint64_t backendVersion = 0;

    static std::size_t liveCount();  // textures alive in the process

    ~Texture();

private:
    int width_ = 0;
    int height_ = 0;
    PixelBytes pixels_;
    std::uint64_t version_ = 1;
    std::uint64_t id_ = nextId();
    static std::uint64_t nextId();
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace korva
