#pragma once
#include <functional>
#include <memory>

#include "DrawList.h"
#include "GlPrograms.h"
#include "GlResources.h"
#include "GlSurface.h"
#include "RenderSystem.h"
#include "platform/engine/PixelBytes.h"

namespace korva {

// The GL ES 3 backend. Every frame is drawn into an FBO of the screen size
// (reading back from an FBO is several times faster than from a window's
// framebuffer); a window surface then blits it and swaps. Renderers sharing
// mesh and texture are drawn as one instanced call.
class GlRenderer : public RenderSystem {
public:
    // Headless (EGL surfaceless) or in a new SDL window, per config.surface.
    // Null after one error line when GL cannot start.
    static std::unique_ptr<GlRenderer> create(const RenderConfig& config);
    // On a surface the caller made (the desktop window keeps its SDL window).
    static std::unique_ptr<GlRenderer> create(std::unique_ptr<GlSurface> surface, glm::ivec2 size);
    ~GlRenderer() override;

    void render(Engine& engine) override;
    std::optional<PixelBuffer> readScreen() override;
    void finish() override;
    void upload(const Texture& texture) override;
    std::optional<PixelBuffer> readTarget(const RenderTarget& target) override;
    Stats lastFrameStats() const override { return stats_; }
    RendererKind kind() const override { return RendererKind::Gl; }

    const GlSurface& surface() const { return *surface_; }

private:
    explicit GlRenderer(std::unique_ptr<GlSurface> surface);
    bool start(glm::ivec2 size, std::string& error);
    void ensureScreen(glm::ivec2 size);
    bool drawCamera(Engine& engine, Camera& camera, Stats& stats);
    // `settleFarGroups` mends the draw list's far groups (see DrawList::buildAsBefore).
    void drawItems(const glm::mat4& viewProjection, Stats& stats, const std::function<void()>& settleFarGroups);
    void drawBatch(const DrawBatch& batch, const glm::mat4& viewProjection, Stats& stats);
    void setBatchState(const DrawItem& head, const GlPrograms::World& program);
    void drawInstanced(const DrawBatch& batch, GLuint vao, GLsizei indexCount);
    // Returns the number of draw calls it made (none when nothing is in view).
    int drawExpanded(const DrawBatch& batch, const glm::mat4& viewProjection);
    void drawOverlay(const std::vector<OverlayQuad>& quads, glm::ivec2 size, Stats& stats);
    GLuint textureFor(const Texture* texture);
    std::optional<PixelBuffer> readPixels(GLuint framebuffer, int width, int height);
    void checkErrors();

    // A batch of small meshes placed in the world, kept on the GPU with what
    // it was made from; batches take these in drawing order each frame.
    struct ExpandedCopy {
        struct Chunk {
            glm::vec3 min, max;  // world bounds of its items
            std::size_t firstIndex = 0;
            std::size_t indexCount = 0;
        };
        GLuint array = 0, vertices = 0, indices = 0;
        std::vector<glm::vec3> positions;
        std::vector<glm::vec2> uvs;
        std::vector<glm::vec4> colors;
        std::vector<std::uint32_t> meshIndices;
        std::vector<std::uint8_t> keys;  // each item's placement, tint and picture rectangle
        bool lit = false;                // the light is in its corner colours
        std::vector<Chunk> chunks;
        bool matches(const Mesh& mesh, const DrawList& list, const DrawBatch& batch) const;
    };
    static constexpr std::size_t kChunkItems = 64;
    void rebuildCopy(ExpandedCopy& copy, const Mesh& mesh, const DrawBatch& batch);
    static void releaseCopy(ExpandedCopy& copy);

    std::unique_ptr<GlSurface> surface_;
    std::unique_ptr<GlResources> resources_;
    GlPrograms programs_;
    GlResources::Target screen_;
    GLuint white_ = 0;
    GLuint instanceBuffer_ = 0;
    GLuint overlayArray_ = 0;
    GLuint overlayBuffer_ = 0;
    DrawList list_;
    std::vector<ExpandedCopy> expanded_;
    std::size_t expandedUsed_ = 0;
    std::vector<float> instances_;
    // Rewritten whole every frame, so growing them leaves the new part unset.
    std::vector<float, UninitialisedAllocator<float>> expandedVertices_;
    std::vector<std::uint32_t, UninitialisedAllocator<std::uint32_t>> expandedIndexData_;
    std::vector<float> overlayVertices_;
    Stats stats_;
    bool reportedError_ = false;
    bool backgroundFirst_ = false;
    const GlPrograms::World* current_ = nullptr;  // the program in use while batches draw
    std::vector<const GlPrograms::World*> preparedPrograms_;  // given this camera's uniforms
};

}  // namespace korva
