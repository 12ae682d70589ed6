#pragma once
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Texture.h"

namespace korva::test {

// Points Mesa's shader cache into the build folder (before a context exists).
void useBuildShaderCache();

// RGBA of a read-back pixel (x, y from the bottom left).
glm::ivec4 pixelAt(const PixelBuffer& buffer, int x, int y);
// True when every channel is within `tolerance` of the expected 0-255 value.
bool near(const glm::ivec4& actual, const glm::ivec4& expected, int tolerance = 6);
std::string describe(const glm::ivec4& c);

// A texture of one colour, or of four: lower left, lower right, upper left,
// upper right quadrants.
TexturePtr solidTexture(int width, int height, glm::ivec4 color);
TexturePtr quadrantTexture(glm::ivec4 lowerLeft, glm::ivec4 lowerRight, glm::ivec4 upperLeft, glm::ivec4 upperRight);

// Puts LP_NUM_THREADS back as it was when it goes out of scope, so a test
// that sets it leaves the next one the same rasteriser.
struct RestoreThreads {
    std::optional<std::string> saved;
    RestoreThreads() {
        if (const char* v = std::getenv("LP_NUM_THREADS")) saved = v;
    }
    ~RestoreThreads() {
        if (saved)
            setenv("LP_NUM_THREADS", saved->c_str(), 1);
        else
            unsetenv("LP_NUM_THREADS");
    }
};

// Writes a read-back as PNG under the build folder, for looking at a frame
// while working on the renderer; returns the path or "" on failure.
std::string savePng(const PixelBuffer& buffer, const std::string& name);

}  // namespace korva::test
