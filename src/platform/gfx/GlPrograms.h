#pragma once
#include <string>

#include "GlSurface.h"

namespace korva {

// The shader programs: world meshes (unlit or lit), instanced or already
// placed in the world by the renderer, each in one build for opaque and one
// for blended draws; and the screen-space overlay.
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

    // False with the compiler's message in `error`.
    bool build(GlslDialect dialect, std::string& error);
    void release();

    const World& world(bool transparent, bool placed) const { return world_[transparent][placed]; }
    const Overlay& overlay() const { return overlay_; }

private:
    World world_[2][2];  // [transparent][placed]
    Overlay overlay_;
};

}  // namespace korva
