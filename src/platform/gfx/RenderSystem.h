#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Camera.h"
#include "FrameSignature.h"
#include "Overlay.h"
#include "RenderTarget.h"
#include "platform/engine/Engine.h"

namespace korva {

enum class RendererKind { Gl, Null };
enum class SurfaceKind { Window, Headless };
// EveryFrame: every frame is drawn (headless runs, benchmarks, tests that
// read pixels). WhenChanged: a frame that would show what the last drawn one
// shows is left out, so a still window costs next to nothing.
enum class Redraw { EveryFrame, WhenChanged };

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
    // The render system created last that is still alive (null if none), for
    // components that read back what a camera drew (screenshots).
    static RenderSystem* current();

    RenderSystem();
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    void render(Engine& engine) override = 0;

    // The picture of the screen as drawn so far, RGBA rows bottom-up: after a
    // frame the whole frame; from a post-render step, the cameras drawn up to
    // then, without the overlay. Null backend: a picture of the screen size
    // filled with the first screen camera's background colour.
    virtual std::optional<PixelBuffer> readScreen() = 0;
    // The content of a camera's target texture as drawn so far (works from
    // the camera's own post-render step). None for a target no camera of this
    // render system has drawn into.
    virtual std::optional<PixelBuffer> readTarget(const RenderTarget& target) = 0;

    // Returns once every frame handed to the backend is drawn. A window's
    // buffer swap does that each frame; off screen nothing waits, and a
    // software rasteriser may even skip a frame nobody reads, so whoever
    // measures frames headless calls this to count whole frames.
    virtual void finish() {}
    // Sends a picture to the GPU now instead of at its first drawing (the
    // null backend has nowhere to send it).
    virtual void upload(const Texture&) {}

    void setRedraw(Redraw redraw) { redraw_ = redraw; }
    Redraw redraw() const { return redraw_; }
    // The next frame is drawn even if nothing changed (the window was
    // exposed, the picture on screen is gone).
    void requestRedraw() { signature_.forget(); }
    // Frames drawn and frames left out as unchanged since the start.
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    std::uint64_t framesLeftOut() const { return framesLeftOut_; }

    void addOverlaySource(OverlaySource* source);
    void removeOverlaySource(OverlaySource* source);

    // Statistics of the last frame, for benchmarks and tests.
    struct Stats {
        int drawCalls = 0;
        int objectsDrawn = 0;
        int overlayQuads = 0;
        int cameras = 0;          // cameras that drew
        int textureUploads = 0;   // textures sent to the GPU this frame
        int gpuTextures = 0;      // texture copies alive on the GPU after the frame
    };
    virtual Stats lastFrameStats() const = 0;
    virtual RendererKind kind() const = 0;

protected:
    // Active, enabled cameras of the scene, lowest depth first.
    static std::vector<Camera*> camerasInOrder(Scene& scene);
    std::vector<OverlayQuad> collectOverlays(glm::ivec2 screen);
    // Under WhenChanged, whether this frame would show what the last drawn
    // one shows; then the post-render steps still run (the picture they
    // would read is the one still held) and the frame counts as left out.
    bool leaveOut(Engine& engine, glm::ivec2 screen, const std::vector<Camera*>& cameras,
                  const std::vector<OverlayQuad>& overlays);

    std::vector<OverlaySource*> overlays_;
    std::uint64_t framesDrawn_ = 0;
    std::uint64_t framesLeftOut_ = 0;

private:
    Redraw redraw_ = Redraw::EveryFrame;
    FrameSignature signature_;
};

}  // namespace korva
