#pragma once
#include <deque>
#include <memory>

#include <EGL/egl.h>

#include "GlSurface.h"

namespace korva {

// A GL ES 3 context on Mesa's surfaceless platform: no display, no window,
// no surface; everything is drawn into FBOs.
class EglHeadlessSurface : public GlSurface {
public:
    // Null with the reason in `error` when EGL or GL ES 3 is unavailable.
    static std::unique_ptr<EglHeadlessSurface> create(std::string& error);
    ~EglHeadlessSurface() override;

    bool makeCurrent() override;
    // Nothing to show, but the frame is handed to the driver, and at most
    // this many frames are left undrawn when present returns (see the .cpp).
    static constexpr std::size_t kFramesInFlight = 2;
    void present(GLuint fbo, glm::ivec2 size) override;
    GlslDialect dialect() const override { return GlslDialect::Es300; }
    std::string describe() const override { return "EGL surfaceless"; }

private:
    EglHeadlessSurface(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    EGLDisplay display_;
    EGLContext context_;
    std::deque<GLsync> inFlight_;
};

}  // namespace korva
