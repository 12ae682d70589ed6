/*
 * Runs a frame without drawing: each active camera's draw list is built and counted, and its
 * post-render step is run. What remains of the picture is one clear colour for the screen and one
 * for each render target used. Read-backs fill a flat picture from those, so they show the last
 * frame that was not left out.
 */
#include "NullRenderer.h"

#include <algorithm>
#include <cmath>

namespace korva {
namespace {

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

NullRenderer::NullRenderer(glm::ivec2 screenSize) : screen_(screenSize) {}

void NullRenderer::render(Engine& engine) {
    // Counted in a local and stored at the end, so lastFrameStats() keeps the previous frame's
    // numbers until this one is complete.
    Stats stats;
    const std::vector<Camera*> cameras = camerasInOrder(engine.scene());
    std::vector<OverlayQuad> quads = collectOverlays(engine.screenSize());
    // Must come before the resets below: a frame left out keeps the colours and statistics of the
    // last one drawn. leaveOut() has by then run the post-render steps itself.
    if (leaveOut(engine, engine.screenSize(), cameras, quads)) return;
    screen_ = engine.screenSize();
    screenCleared_ = false;
    screenColor_ = {0, 0, 0, 1};
    targetColors_.clear();
    for (Camera* camera : cameras) {
        // An earlier camera's post-render step may have switched this one off.
        if (!camera->isActiveAndEnabled()) continue;
        // On a target the latest clearing camera sets the colour, on the screen the first one in
        // the frame does.
        if (camera->clearFlags == ClearFlags::Color) {
            if (camera->targetTexture) {
                targetColors_[camera->targetTexture.get()] = camera->backgroundColor;
            } else if (!screenCleared_) {
                screenColor_ = camera->backgroundColor;
                screenCleared_ = true;
            }
        } else if (camera->targetTexture) {
            // Keeps a colour that an earlier camera set this frame; otherwise the target is
            // entered as transparent black, so that readTarget() finds it.
            targetColors_.try_emplace(camera->targetTexture.get(), glm::vec4(0.0f));
        }
        const RenderTarget* target = camera->targetTexture.get();
        list_.build(engine.scene(), *camera, target ? glm::ivec2(target->width, target->height) : screen_);
        stats.drawCalls += static_cast<int>(list_.batches().size());
        stats.objectsDrawn += static_cast<int>(list_.items().size());
        ++stats.cameras;
        engine.dispatchPostRender(camera->object());
    }
    stats.overlayQuads = static_cast<int>(quads.size());
    stats_ = stats;
}

PixelBuffer NullRenderer::filled(int width, int height, glm::vec4 color) {
    PixelBuffer out;
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    const std::uint8_t px[4] = {toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a)};
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) std::copy(px, px + 4, out.rgba.begin() + static_cast<std::ptrdiff_t>(i));
    return out;
}

std::optional<PixelBuffer> NullRenderer::readScreen() { return filled(screen_.x, screen_.y, screenColor_); }

std::optional<PixelBuffer> NullRenderer::readTarget(const RenderTarget& target) {
    auto it = targetColors_.find(&target);
    // No camera drew into this target in the last frame walked.
    if (it == targetColors_.end()) return std::nullopt;
    return filled(target.width, target.height, it->second);
}

}  // namespace korva
