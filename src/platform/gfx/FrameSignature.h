#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>

#include "Camera.h"
#include "Overlay.h"

namespace korva {

class Scene;

// Everything a frame's pixels depend on, written out as bytes: the screen
// size, the cameras, every drawing renderer with its placement, mesh,
// material and picture versions, and the UI's quads. Two frames with the
// same bytes draw the same picture, so a window showing a still menu can
// keep the picture it has instead of drawing it again. Exact bytes rather
// than a hash: a collision would freeze a changed screen, and comparing a
// few hundred kilobytes costs less than drawing one frame.
class FrameSignature {
public:
    // Records this frame; true when it differs from the one recorded before
    // (or nothing was recorded yet).
    bool changed(Scene& scene, glm::ivec2 screen, const std::vector<Camera*>& cameras,
                 const std::vector<OverlayQuad>& overlays);
    // The next frame counts as changed whatever it holds.
    void forget() { known_ = false; }

private:
    template <class T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        now_.insert(now_.end(), bytes, bytes + sizeof(T));
    }
    void putCamera(const Camera& camera);
    void putTexture(const Texture* texture);
    void putRenderers(Scene& scene);

    std::vector<std::uint8_t> now_, last_;
    bool known_ = false;
};

}  // namespace korva
