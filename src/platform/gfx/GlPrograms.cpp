/*
 * Holds the GLSL sources and turns them into linked programs with their uniform locations looked
 * up. Each source gets a version line and its defines put in front, is compiled and linked, and
 * reports failure as program 0 with a message. The overlay is built by build(), which also stores
 * the dialect that world() needs for its later builds, so build() has to come first. All of it
 * needs the GL context to be current, release() included.
 */
#include "GlPrograms.h"

#include <vector>

namespace korva {
namespace {

// Attributes 3 to 8 hold one item's values: the four matrix columns, the tint and the picture
// rectangle. The rectangle is offset in xy and size in zw: with (0.25, 0, 0.5, 1), a corner at u =
// 0.5 reads the picture at 0.25 + 0.5 * 0.5 = 0.5.
const char* kWorldVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aTint;
layout(location = 8) in vec4 aUvRect;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vUv = aUvRect.xy + aUv * aUvRect.zw;
    vColor = aColor * aTint;
    gl_Position = uViewProjection * world;
}
)";

// Copies of small meshes that the renderer has already placed in the world,
// with tint, picture rectangle and light applied: a third of the inputs of
// the shader above and one output fewer, which is what the software
// rasteriser's vertex stage and triangle setup pay for.
const char* kPlacedVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Lit: the face normal comes from screen-space derivatives (our meshes carry
// no normals); both faces take the light, soft, over a strong ambient, which
// is all the virtual room needs (GlRenderer bakes the same light into placed
// copies). Opaque and blended draws get separate builds: a shader that can
// discard loses the early depth test, so the opaque one must not even contain
// the discard.
const char* kWorldFragment = R"(
in vec2 vUv;
in vec4 vColor;
#ifndef PLACED
in vec3 vWorld;
uniform int uLit;
uniform vec3 uLightDirection;
#endif
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTexture, vUv) * vColor;
#ifndef PLACED
    if (uLit == 1) {
        vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
        c.rgb *= 0.55 + 0.45 * abs(dot(n, uLightDirection));
    }
#endif
#ifdef OPAQUE
    // 1 for every colour (its alpha is at most 1), but read as the overlay
    // reads it: a shader that left the alpha unread would want a triangle
    // set-up of its own from the software rasteriser (see drawBatch).
    c.a = max(c.a, 1.0);
#else
    if (c.a < 0.004) discard;
#endif
    fragColor = c;
}
)";

// Positions are pixels from the bottom left: on a screen 800 wide, x = 0 becomes -1, 400 becomes 0
// and 800 becomes 1.
const char* kOverlayVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kOverlayFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

// The version line has to come before everything else in a shader, so the sources above carry none
// and the defines follow it.
std::string header(GlslDialect dialect, const char* defines) {
    std::string version = dialect == GlslDialect::Es300 ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    return version + defines;
}

GLuint compile(GLenum type, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed character, so the message is a terminated string even when the driver
    // gives no log.
    std::vector<char> log(static_cast<std::size_t>(length > 1 ? length : 1));
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = std::string("shader did not compile: ") + log.data();
    glDeleteShader(shader);
    return 0;
}

// The defines reach the fragment stage only; the vertex stage is chosen by passing another source.
GLuint link(GlslDialect dialect, const char* vertex, const char* fragment, std::string& error,
            const char* defines = "") {
    GLuint vs = compile(GL_VERTEX_SHADER, header(dialect, "") + vertex, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, header(dialect, defines) + fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go away with the program, so both
    // outcomes below need to delete nothing else.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = std::string("shader program did not link: ") + log;
    glDeleteProgram(program);
    return 0;
}

}  // namespace

bool GlPrograms::World::build(GlslDialect dialect, const char* vertex, const char* defines, std::string& error) {
    program = link(dialect, vertex, kWorldFragment, error, defines);
    if (!program) return false;
    viewProjection = glGetUniformLocation(program, "uViewProjection");
    texture = glGetUniformLocation(program, "uTexture");
    // A placed build has no light uniforms, so these two come back as -1, which GL silently
    // ignores when a value is set.
    lit = glGetUniformLocation(program, "uLit");
    lightDirection = glGetUniformLocation(program, "uLightDirection");
    return true;
}

// The returned pointer refers to a slot in world_, so it stays the same from call to call and can
// be compared to tell programs apart; release() empties the slot.
const GlPrograms::World* GlPrograms::world(bool transparent, bool placed, std::string& error) {
    World& w = world_[transparent][placed];
    if (w.program) return &w;
    if (tried_[transparent][placed]) {
        error = "the world shader did not build";
        return nullptr;
    }
    // Marked before the build, so a failing shader is compiled once and not again for every batch
    // that asks for it.
    tried_[transparent][placed] = true;
    // PLACED has to go together with kPlacedVertex: that source has no vWorld output, and a
    // fragment stage still reading it would not link. An opaque, placed request gets both defines,
    // a blended, instanced one gets none.
    const char* defines = transparent ? (placed ? "#define PLACED 1\n" : "")
                                      : (placed ? "#define OPAQUE 1\n#define PLACED 1\n" : "#define OPAQUE 1\n");
    if (!w.build(dialect_, placed ? kPlacedVertex : kWorldVertex, defines, error)) {
        w = {};
        return nullptr;
    }
    return &w;
}

bool GlPrograms::build(GlslDialect dialect, std::string& error) {
    dialect_ = dialect;
    overlay_.program = link(dialect, kOverlayVertex, kOverlayFragment, error);
    if (!overlay_.program) return false;
    overlay_.screen = glGetUniformLocation(overlay_.program, "uScreen");
    overlay_.texture = glGetUniformLocation(overlay_.program, "uTexture");
    return true;
}

void GlPrograms::release() {
    for (auto& pair : world_)
        for (World& w : pair) {
            if (w.program) glDeleteProgram(w.program);
            w = {};
        }
    // With the marks cleared as well, world() may build each program anew, even one that failed
    // before.
    for (auto& pair : tried_) pair[0] = pair[1] = false;
    if (overlay_.program) glDeleteProgram(overlay_.program);
    overlay_ = {};
}

}  // namespace korva
