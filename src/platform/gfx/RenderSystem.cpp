/*
 * Holds what the backends share: choosing one, ordering cameras, collecting overlay quads and
 * deciding whether a frame can be left out. NullRenderer's render() shows the order: cameras and
 * overlays are gathered first, then given to leaveOut(), and the frame ends there if it returns
 * true. Overlay sources are held as plain pointers, so a source must be removed before it is
 * destroyed.
 */
#include "RenderSystem.h"

#include <algorithm>

#include "GlRenderer.h"
#include "NullRenderer.h"

namespace korva {
namespace {
// In order of construction: the newest is current, and when it is destroyed the one before it
// takes over again.
std::vector<RenderSystem*> g_alive;
}

RenderSystem::RenderSystem() { g_alive.push_back(this); }

RenderSystem::~RenderSystem() { g_alive.erase(std::remove(g_alive.begin(), g_alive.end(), this), g_alive.end()); }

RenderSystem* RenderSystem::current() { return g_alive.empty() ? nullptr : g_alive.back(); }

std::unique_ptr<RenderSystem> RenderSystem::create(const RenderConfig& config) {
    if (config.renderer == RendererKind::Null) return std::make_unique<NullRenderer>(config.size);
    return GlRenderer::create(config);
}

void RenderSystem::addOverlaySource(OverlaySource* source) {
    if (!source || std::find(overlays_.begin(), overlays_.end(), source) != overlays_.end()) return;
    overlays_.push_back(source);
}

void RenderSystem::removeOverlaySource(OverlaySource* source) {
    overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), source), overlays_.end());
}

std::vector<Camera*> RenderSystem::camerasInOrder(Scene& scene) {
    std::vector<Camera*> cameras = scene.activeComponents<Camera>();
    // Stable, so cameras of equal depth keep the order in which the scene lists them.
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return cameras;
}

std::vector<OverlayQuad> RenderSystem::collectOverlays(glm::ivec2 screen) {
    std::vector<OverlayQuad> quads;
    // A source may remove itself while collecting; walk a copy.
    std::vector<OverlaySource*> sources = overlays_;
    // The check against the live list skips a source that an earlier one removed during this walk,
    // as it may no longer exist. One added meanwhile waits for the next collection.
    for (OverlaySource* s : sources)
        if (std::find(overlays_.begin(), overlays_.end(), s) != overlays_.end()) s->collectOverlay(quads, screen);
    return quads;
}

bool RenderSystem::leaveOut(Engine& engine, glm::ivec2 screen, const std::vector<Camera*>& cameras,
                            const std::vector<OverlayQuad>& overlays) {
    if (redraw_ == Redraw::EveryFrame) {
        ++framesDrawn_;
        return false;
    }
    if (signature_.changed(engine.scene(), screen, cameras, overlays)) {
        ++framesDrawn_;
        return false;
    }
    ++framesLeftOut_;
    // Post-render steps run even when nothing is drawn. Each camera is asked at its turn, because
    // an earlier step may have switched it off.
    for (Camera* camera : cameras)
        if (camera->isActiveAndEnabled()) engine.dispatchPostRender(camera->object());
    return true;
}

}  // namespace korva
