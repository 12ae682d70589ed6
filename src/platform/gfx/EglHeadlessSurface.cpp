#include "EglHeadlessSurface.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <EGL/eglext.h>

#include "GlDriverPin.h"

namespace korva {
namespace {

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    std::size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// Surfaces alive on the one surfaceless display. The last one to go
// terminates it: that ends the driver's screen and joins its rasteriser
// threads, which would otherwise idle on until the process exits (and be
// traced there by the leak checker), and a later surface starts a fresh
// screen that reads LP_NUM_THREADS again.
std::mutex gDisplayMutex;
int gSurfaces = 0;

std::string eglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

std::unique_ptr<EglHeadlessSurface> EglHeadlessSurface::create(std::string& error) {
    if (!hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless")) {
        error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return nullptr;
    }
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        error = eglErrorText("eglGetPlatformDisplay");
        return nullptr;
    }
    // Initialising an already initialised display is harmless; it is
    // terminated only once no render system uses it any more.
    std::unique_lock lock(gDisplayMutex);
    // A failed start leaves no display up that no surface uses.
    auto release = [&] {
        if (gSurfaces == 0) eglTerminate(display);
    };
    if (!eglInitialize(display, nullptr, nullptr)) {
        error = eglErrorText("eglInitialize");
        release();
        return nullptr;
    }
    keepGlDriverLoaded();
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = eglErrorText("eglBindAPI");
        release();
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
            error = "EGL offers no GL ES 3 configuration";
            release();
            return nullptr;
        }
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        error = eglErrorText("eglCreateContext (GL ES 3)");
        release();
        return nullptr;
    }
    // Counted from here: the destructor of a surface that then fails to
    // become current balances it.
    ++gSurfaces;
    lock.unlock();
    std::unique_ptr<EglHeadlessSurface> surface(new EglHeadlessSurface(display, context));
    if (!surface->makeCurrent()) {
        error = eglErrorText("eglMakeCurrent");
        return nullptr;
    }
    return surface;
}

EglHeadlessSurface::~EglHeadlessSurface() {
    // Fences left in a context that is not current go with the context.
    if (eglGetCurrentContext() == context_) {
        for (GLsync fence : inFlight_) glDeleteSync(fence);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display_, context_);
    std::lock_guard lock(gDisplayMutex);
    if (--gSurfaces == 0) {
        eglTerminate(display_);
        // The thread's own EGL state holds on to the display otherwise.
        eglReleaseThread();
    }
}

// A window's swap is what hands a finished frame to the driver, and what
// holds the app back when the driver falls behind. Without either the
// software rasteriser went on collecting frame after frame, with what they
// used, and drew them when it saw fit: a run that left the editor a thousand
// times held up to 100 MiB more in the driver, all of it allocated under our
// draw calls, and how much depended on the machine's load. Here the flush
// starts drawing the frame, and the frame before last must be drawn before
// this one returns, as with a double-buffered swap.
void EglHeadlessSurface::present(GLuint, glm::ivec2) {
    if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) inFlight_.push_back(fence);
    glFlush();
    while (inFlight_.size() > kFramesInFlight) {
        // A driver that never signals must not hang the app: after the wait
        // the frame is let go of all the same.
        constexpr GLuint64 kWaitNs = 2'000'000'000;
        glClientWaitSync(inFlight_.front(), 0, kWaitNs);
        glDeleteSync(inFlight_.front());
        inFlight_.pop_front();
    }
}

bool EglHeadlessSurface::makeCurrent() {
    if (eglGetCurrentContext() == context_) return true;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

}  // namespace korva
