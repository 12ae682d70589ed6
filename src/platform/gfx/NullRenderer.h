#pragma once
#include <map>

#include "DrawList.h"
#include "RenderSystem.h"

namespace korva {

// Draws nothing but walks the frame exactly as the GL backend does: cameras
// in depth order, post-render steps, overlay collection, the same batches
// counted in the statistics. Read-backs give pictures of the right size in
// the background colour of the camera that drew there.
class NullRenderer : public RenderSystem {
public:
    explicit NullRenderer(glm::ivec2 screenSize);

    void render(Engine& engine) override;
    std::optional<PixelBuffer> readScreen() override;
    std::optional<PixelBuffer> readTarget(const RenderTarget& target) override;
    Stats lastFrameStats() const override { return stats_; }
    RendererKind kind() const override { return RendererKind::Null; }

private:
    static PixelBuffer filled(int width, int height, glm::vec4 color);

    glm::ivec2 screen_;
    glm::vec4 screenColor_{0, 0, 0, 1};
    bool screenCleared_ = false;
    std::map<const RenderTarget*, glm::vec4> targetColors_;
    DrawList list_;
    Stats stats_;
};

}  // namespace korva
