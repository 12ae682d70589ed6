#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Overlay.h"
#include "RenderTarget.h"
#include "platform/engine/Engine.h"

namespace korva {

enum class RendererKind { Gl, Null };
enum class SurfaceKind { Window, Headless };

struct RenderConfig {
    RendererKind renderer = RendererKind::Gl;
    SurfaceKind surface = SurfaceKind::Headless;
    glm::ivec2 size{1080, 1920};
    std::string title = "Korva";
};

// Draws the current scene every frame: each active camera in `depth` order
// (into the screen or its target texture) with the mesh and sprite renderers
// its culling mask sees, calls the post-render steps of the camera's object,
// then draws the overlay sources (the UI) over the screen.
//
// Real backend: GL ES 3 (SDL window, or EGL surfaceless / SDL offscreen
// headless, always into an FBO). Null backend: draws nothing, keeps the logic.
class RenderSystem : public EngineSystem {
public:
    // Null when the backend cannot start (no GL); the reason is logged.
    static std::unique_ptr<RenderSystem> create(const RenderConfig& config);

    void render(Engine& engine) override = 0;

    // The picture of the last frame drawn to the screen, RGBA rows bottom-up.
    // Null backend: a picture of the right size filled with the clear colour.
    virtual std::optional<PixelBuffer> readScreen() = 0;
    // The content of a camera's target texture after the last frame.
    virtual std::optional<PixelBuffer> readTarget(const RenderTarget& target) = 0;

    void addOverlaySource(OverlaySource* source);
    void removeOverlaySource(OverlaySource* source);

    // Statistics of the last frame, for benchmarks and tests.
    struct Stats {
        int drawCalls = 0;
        int objectsDrawn = 0;
        int overlayQuads = 0;
    };
    virtual Stats lastFrameStats() const = 0;
    virtual RendererKind kind() const = 0;

protected:
    std::vector<OverlaySource*> overlays_;
};

}  // namespace korva
