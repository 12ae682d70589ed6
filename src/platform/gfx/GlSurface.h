#pragma once
#include <string>

#include <GLES3/gl3.h>
#include <glm/glm.hpp>

namespace korva {

enum class GlslDialect { Es300, Core330 };

// Where a GL context comes from and where a finished frame goes: nowhere
// (headless) or onto a window. The renderer always draws into its own FBO
// and hands it to present().
class GlSurface {
public:
    virtual ~GlSurface() = default;
    virtual bool makeCurrent() = 0;
    // Shows the frame held in `fbo` (of `size` pixels); headless: nothing.
    virtual void present(GLuint fbo, glm::ivec2 size) = 0;
    virtual GlslDialect dialect() const = 0;
    virtual std::string describe() const = 0;
};

}  // namespace korva
