#include "platform/gfx/EglHeadlessSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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
