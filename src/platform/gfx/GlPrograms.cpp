#include "GlPrograms.h"

#include <vector>

namespace korva {
namespace {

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

// Lit: the face normal comes from screen-space derivatives (our meshes carry
// no normals); both faces take the light, soft, over a strong ambient, which
// is all the virtual room needs.
const char* kWorldFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTexture;
uniform int uLit;
uniform int uOpaque;
uniform vec3 uLightDirection;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTexture, vUv) * vColor;
    if (uLit == 1) {
        vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
        c.rgb *= 0.55 + 0.45 * abs(dot(n, uLightDirection));
    }
    if (uOpaque == 1) {
        c.a = 1.0;
    } else if (c.a < 0.004) {
        discard;
    }
    fragColor = c;
}
)";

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

std::string header(GlslDialect dialect) {
    if (dialect == GlslDialect::Es300) return "#version 300 es\nprecision highp float;\n";
    return "#version 330 core\n";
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
    std::vector<char> log(static_cast<std::size_t>(length > 1 ? length : 1));
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = std::string("shader did not compile: ") + log.data();
    glDeleteShader(shader);
    return 0;
}

GLuint link(GlslDialect dialect, const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = compile(GL_VERTEX_SHADER, header(dialect) + vertex, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, header(dialect) + fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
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

bool GlPrograms::build(GlslDialect dialect, std::string& error) {
    world_.program = link(dialect, kWorldVertex, kWorldFragment, error);
    if (!world_.program) return false;
    overlay_.program = link(dialect, kOverlayVertex, kOverlayFragment, error);
    if (!overlay_.program) return false;
    GLuint w = world_.program;
    world_.viewProjection = glGetUniformLocation(w, "uViewProjection");
    world_.texture = glGetUniformLocation(w, "uTexture");
    world_.lit = glGetUniformLocation(w, "uLit");
    world_.opaque = glGetUniformLocation(w, "uOpaque");
    world_.lightDirection = glGetUniformLocation(w, "uLightDirection");
    overlay_.screen = glGetUniformLocation(overlay_.program, "uScreen");
    overlay_.texture = glGetUniformLocation(overlay_.program, "uTexture");
    return true;
}

void GlPrograms::release() {
    if (world_.program) glDeleteProgram(world_.program);
    if (overlay_.program) glDeleteProgram(overlay_.program);
    world_ = {};
    overlay_ = {};
}

}  // namespace korva
