#pragma once
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "Texture.h"

namespace korva {

// One screen-space quad of the user interface, in pixels from the bottom left
// of the screen. Corners run lower left, lower right, upper right, upper left.
struct OverlayQuad {
    TexturePtr texture;                 // null: plain colour
    glm::vec2 corners[4];
    glm::vec4 uv{0, 0, 1, 1};           // u0, v0, u1, v1 (v up)
    glm::vec4 color{1.0f};
    std::optional<glm::ivec4> clip;     // x, y, w, h: draw only inside
};

// Whatever draws over the cameras' pictures (the UI canvases). The render
// system asks each source, in the order they were added, for its quads.
class OverlaySource {
public:
    virtual ~OverlaySource() = default;
    virtual void collectOverlay(std::vector<OverlayQuad>& out, glm::ivec2 screen) = 0;
};

}  // namespace korva
