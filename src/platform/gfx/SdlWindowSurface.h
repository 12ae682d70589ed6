#pragma once
#include <memory>

#include <SDL.h>

#include "GlSurface.h"
#include "RenderSystem.h"

namespace korva {

// An SDL window with a GL ES 3 context, or GL 3.3 core where ES is not
// offered. Frames are blitted from the renderer's FBO, then swapped.
class SdlWindowSurface : public GlSurface {
public:
    // Null with the reason in `error` when no window or context can be made.
    static std::unique_ptr<SdlWindowSurface> create(const RenderConfig& config, std::string& error);
    ~SdlWindowSurface() override;

    bool makeCurrent() override;
    void present(GLuint fbo, glm::ivec2 size) override;
    GlslDialect dialect() const override { return dialect_; }
    std::string describe() const override;

    SDL_Window* window() const { return window_; }

private:
    SdlWindowSurface(SDL_Window* window, SDL_GLContext context, GlslDialect dialect)
        : window_(window), context_(context), dialect_(dialect) {}
    SDL_Window* window_;
    SDL_GLContext context_;
    GlslDialect dialect_;
};

}  // namespace korva
