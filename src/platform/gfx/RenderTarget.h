#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/PixelBytes.h"

namespace korva {

// An off-screen surface a camera can draw into instead of the screen.
struct RenderTarget {
    int width = 0;
    int height = 0;
    mutable std::shared_ptr<void> backendData;

    static std::shared_ptr<RenderTarget> create(int w, int h) {
        auto t = std::make_shared<RenderTarget>();
        t->width = w;
        t->height = h;
        return t;
    }
};

using RenderTargetPtr = std::shared_ptr<RenderTarget>;

// Pixels read back from the screen or a render target: RGBA8, rows bottom-up.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    PixelBytes rgba;
};

}  // namespace korva
