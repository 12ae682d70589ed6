#include "platform/gfx/EglHeadlessSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <chrono>
#include <thread>

#include "GfxTestSupport.h"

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
