/*
 * Opens an SDL window with a GL context and shows finished frames in it. The factory tries two
 * kinds of context in turn, each with a fresh window, and the first pair that works passes to the
 * returned surface, which destroys both at its end. Presenting copies the caller's framebuffer
 * into the window's own and swaps. The video subsystem is started once per call of the factory and
 * released either when both attempts fail or by the destructor.
 */
#include "SdlWindowSurface.h"

#include "GlDriverPin.h"

namespace korva {
namespace {

struct ContextAsk {
    int profile;
    int major;
    int minor;
    GlslDialect dialect;
};

// Has to run before the window is created, since SDL chooses the window's pixel format from these
// values. The reset drops what the previous attempt asked for.
void setAttributes(const ContextAsk& ask) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, ask.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, ask.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, ask.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window only receives a blit; depth lives in the renderer's FBO.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
}

}  // namespace

std::unique_ptr<SdlWindowSurface> SdlWindowSurface::create(const RenderConfig& config, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL video could not start: ") + SDL_GetError();
        return nullptr;
    }
    const ContextAsk asks[] = {{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, GlslDialect::Es300},
                               {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, GlslDialect::Core330}};
    // `error` holds the reason of the latest failed attempt, so success shows in the returned
    // pointer alone.
    for (const ContextAsk& ask : asks) {
        setAttributes(ask);
        SDL_Window* window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                              config.size.x, config.size.y,
                                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
        if (!window) {
            error = std::string("SDL window could not be created: ") + SDL_GetError();
            continue;
        }
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context) {
            error = std::string("no GL ES 3 or GL 3.3 core context: ") + SDL_GetError();
            SDL_DestroyWindow(window);
            continue;
        }
        // The interval applies to the current context, which SDL_GL_CreateContext has just made
        // this one.
        SDL_GL_SetSwapInterval(1);  // run at the display rate
        keepGlDriverLoaded();
        return std::unique_ptr<SdlWindowSurface>(new SdlWindowSurface(window, context, ask.dialect));
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
}

SdlWindowSurface::~SdlWindowSurface() {
    // The context is detached and deleted while its window still exists.
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindowSurface::makeCurrent() {
    if (SDL_GL_GetCurrentContext() == context_) return true;
    return SDL_GL_MakeCurrent(window_, context_) == 0;
}

void SdlWindowSurface::present(GLuint fbo, glm::ivec2 size) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A resized window differs from the frame: 1080x1920 into 1080x1920 is copied pixel for pixel,
    // into 540x960 it is scaled with smoothing.
    GLenum filter = (w == size.x && h == size.y) ? GL_NEAREST : GL_LINEAR;
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, w, h, GL_COLOR_BUFFER_BIT, filter);
    SDL_GL_SwapWindow(window_);
    // Leaves the caller's framebuffer bound, so later drawing does not land in the window's.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

std::string SdlWindowSurface::describe() const {
    return dialect_ == GlslDialect::Es300 ? "SDL window, GL ES 3" : "SDL window, GL 3.3 core";
}

}  // namespace korva
