#pragma once
#include <string>

#include "GlSurface.h"

namespace korva {

// The shader programs: world meshes (unlit or lit), instanced or already
// placed in the world by the renderer, each in one build for opaque and one
// for blended draws; and the screen-space overlay. The overlay is built at
// once; each world program at its first use, since the screens before the
// first world draw (entry, start-up check) show only the overlay, and
// compiling all of them first would stand between the start and the first
// picture.
class GlPrograms {
public:
    struct World {
        GLuint program = 0;
        GLint viewProjection = -1;
        GLint texture = -1;
        GLint lit = -1;
        GLint lightDirection = -1;
        bool build(GlslDialect dialect, const char* vertex, const char* defines, std::string& error);
    };
    struct Overlay {
        GLuint program = 0;
        GLint screen = -1;
        GLint texture = -1;
    };

    // The overlay program; false with the compiler's message in `error`.
    bool build(GlslDialect dialect, std::string& error);
    void release();

    // Built on the first call; null (and the compiler's message in
    // `error`) when it does not build, then and on every later call.
    const World* world(bool transparent, bool placed, std::string& error);
    const Overlay& overlay() const { return overlay_; }

private:
    GlslDialect dialect_ = GlslDialect::Es300;
    World world_[2][2];   // [transparent][placed]
    bool tried_[2][2] = {};
    Overlay overlay_;
};

}  // namespace korva
