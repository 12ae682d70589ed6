#pragma once
#include <string>

#include "GlSurface.h"

namespace korva {

// The two shader programs: world meshes (instanced; unlit or lit) and the
// screen-space overlay.
class GlPrograms {
public:
    struct World {
        GLuint program = 0;
        GLint viewProjection = -1;
        GLint texture = -1;
        GLint lit = -1;
        GLint opaque = -1;
        GLint lightDirection = -1;
    };
    struct Overlay {
        GLuint program = 0;
        GLint screen = -1;
        GLint texture = -1;
    };

    // False with the compiler's message in `error`.
    bool build(GlslDialect dialect, std::string& error);
    void release();

    const World& world() const { return world_; }
    const Overlay& overlay() const { return overlay_; }

private:
    World world_;
    Overlay overlay_;
};

}  // namespace korva
