#include "platform/gfx/EglHeadlessSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <chrono>
#include <thread>

#include "GfxTestSupport.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/RenderSystem.h"

using namespace korva;

namespace {

// The software rasteriser's threads of this process, by the names the
// driver gives them.
int rasteriserThreads() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with("llvmpipe-")) ++n;
    }
    return n;
}

// The driver starts and names its threads on their own time: the count once
// it has stayed the same for 100 ms (at most 5 s), so a pool still growing
// is not read half made, nor one of sixteen read as three on its way up.
int settledRasteriserThreads() {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(5);
    int last = rasteriserThreads();
    auto since = steady_clock::now();
    while (steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
        int now = rasteriserThreads();
        if (now != last) {
            last = now;
            since = steady_clock::now();
        } else if (steady_clock::now() - since >= milliseconds(100)) {
            break;
        }
    }
    return last;
}

// Processor time the rasteriser's threads have had so far (the kernel's
// schedstat, in nanoseconds); none when there are no such threads or the
// kernel does not keep the figure.
std::optional<long long> rasteriserRunTime() {
    long long total = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || !name.starts_with("llvmpipe-")) continue;
        std::ifstream stat(task.path() / "schedstat");
        long long ns = 0;
        if (!(stat >> ns)) return std::nullopt;
        total += ns;
        any = true;
    }
    if (!any) return std::nullopt;
    return total;
}

// A headless frame has no swap to hand it to the driver. Unless the end of
// the frame does, the software rasteriser keeps collecting frames, and what
// they used, until it sees fit to draw them; a run of editor visits held up
// to 100 MiB more that way. So a frame that nobody reads back must still be
// drawn: the rasteriser's threads get to work after it without any wait or
// read-back of ours.
TEST(EglHeadlessSurface, AFrameIsHandedToTheDriverWhenItEnds) {
    test::useBuildShaderCache();
    Log::setSink(nullptr);
    constexpr glm::ivec2 kSize{90, 160};
    Engine engine{ClockMode::Virtual, kSize};
    RenderConfig config;
    config.size = kSize;
    auto renderer = RenderSystem::create(config);
    ASSERT_NE(renderer, nullptr) << "headless GL did not start";
    engine.addSystem(renderer.get());
    SceneObject* o = engine.scene().create("cam");
    o->addComponent<Camera>()->backgroundColor = {0.2f, 0.4f, 0.6f, 1.0f};

    engine.step();
    renderer->finish();  // the start and the first frame are drawn and done
    if (settledRasteriserThreads() == 0 || !rasteriserRunTime()) {
        engine.removeSystem(renderer.get());
        GTEST_SKIP() << "not the software rasteriser, or no per-thread run time";
    }
    const long long before = *rasteriserRunTime();
    engine.step();
    std::optional<long long> after = rasteriserRunTime();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (after && *after == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        after = rasteriserRunTime();
    }
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(*after, before) << "the frame was left with the driver, undrawn";
    engine.removeSystem(renderer.get());
}

// Frames that cost the rasteriser far more than they cost us to ask for:
// a full-screen triangle whose every pixel runs a long loop.
class SlowFrames {
public:
    static constexpr int kSide = 512;
    SlowFrames() {
        const char* vertex = "#version 300 es\n"
                             "void main() {\n"
                             "  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);\n"
                             "  gl_Position = vec4(p, 0.0, 1.0);\n"
                             "}\n";
        const char* fragment = "#version 300 es\n"
                               "precision highp float;\n"
                               "out vec4 colour;\n"
                               "void main() {\n"
                               "  float v = gl_FragCoord.x * 0.001;\n"
                               "  for (int i = 0; i < 300; ++i) v = fract(sin(v * 12.9898 + float(i)) * 43758.5453);\n"
                               "  colour = vec4(v, v, v, 1.0);\n"
                               "}\n";
        program_ = glCreateProgram();
        for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program_);
        GLint linked = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        ok_ = linked == GL_TRUE;
        glGenVertexArrays(1, &vao_);
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSide, kSide);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        ok_ = ok_ && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~SlowFrames() {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &colour_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
    }
    bool ok() const { return ok_; }
    GLuint fbo() const { return fbo_; }
    void draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kSide, kSide);
        glUseProgram(program_);
        glBindVertexArray(vao_);
        for (int layer = 0; layer < 4; ++layer) glDrawArrays(GL_TRIANGLES, 0, 3);
    }

private:
    GLuint program_ = 0, vao_ = 0, colour_ = 0, fbo_ = 0;
    bool ok_ = false;
};

bool signalled(GLsync fence) {
    GLint status = GL_UNSIGNALED;
    glGetSynciv(fence, GL_SYNC_STATUS, 1, nullptr, &status);
    return status == GL_SIGNALED;
}

// A window's swap holds the app back when the driver falls behind; a
// headless frame must too, or a fast app piles up frames the rasteriser has
// yet to draw, with all they hold (a thousand editor visits held 60 MiB more
// that way, more or less by the machine's load). Once a frame is presented,
// the one before the last is drawn, however slow the drawing.
TEST(EglHeadlessSurface, PresentLeavesAtMostTwoFramesUndrawn) {
    test::useBuildShaderCache();
    std::string error;
    auto surface = EglHeadlessSurface::create(error);
    ASSERT_NE(surface, nullptr) << error;
    std::vector<GLsync> drawn;
    bool behind = false;  // the rasteriser was ever behind: otherwise the test shows nothing
    {
        SlowFrames frames;
        ASSERT_TRUE(frames.ok()) << "the test's shaders or target did not build";
        for (int frame = 0; frame < 6; ++frame) {
            frames.draw();
            drawn.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
            surface->present(frames.fbo(), {SlowFrames::kSide, SlowFrames::kSide});
            const std::size_t undrawn = static_cast<std::size_t>(
                std::count_if(drawn.begin(), drawn.end(), [](GLsync f) { return !signalled(f); }));
            EXPECT_LE(undrawn, EglHeadlessSurface::kFramesInFlight) << "after frame " << frame;
            behind |= undrawn > 0;
        }
        glFinish();
    }
    for (GLsync fence : drawn) glDeleteSync(fence);
    if (!behind) GTEST_SKIP() << "every frame was drawn before its present returned; too fast a rasteriser to show it";
}

// The display lives as long as a surface does: a second surface shares it,
// the last one ends it with the driver's threads (nothing is left running
// into the exit), and the next surface starts a fresh one that takes the
// rasteriser thread count set now.
TEST(EglHeadlessSurface, TheLastSurfaceEndsTheDriverAndTheNextStartsAfresh) {
    test::useBuildShaderCache();
    test::RestoreThreads restore;
    std::string error;
    setenv("LP_NUM_THREADS", "3", 1);
    auto first = EglHeadlessSurface::create(error);
    ASSERT_NE(first, nullptr) << error;
    if (settledRasteriserThreads() == 0) GTEST_SKIP() << "not the software rasteriser";
    EXPECT_EQ(settledRasteriserThreads(), 3);
    {
        auto second = EglHeadlessSurface::create(error);
        ASSERT_NE(second, nullptr) << error;
    }
    EXPECT_TRUE(first->makeCurrent()) << "the display went with the second surface";
    EXPECT_EQ(settledRasteriserThreads(), 3);
    first.reset();
    EXPECT_EQ(settledRasteriserThreads(), 0) << "left running after the last surface";

    setenv("LP_NUM_THREADS", "2", 1);
    auto next = EglHeadlessSurface::create(error);
    ASSERT_NE(next, nullptr) << error;
    EXPECT_TRUE(next->makeCurrent());
    EXPECT_EQ(settledRasteriserThreads(), 2);
}

}  // namespace
