#include "platform/gfx/EglHeadlessSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
    if (rasteriserThreads() == 0) GTEST_SKIP() << "not the software rasteriser";
    EXPECT_EQ(rasteriserThreads(), 3);
    {
        auto second = EglHeadlessSurface::create(error);
        ASSERT_NE(second, nullptr) << error;
    }
    EXPECT_TRUE(first->makeCurrent()) << "the display went with the second surface";
    EXPECT_EQ(rasteriserThreads(), 3);
    first.reset();
    EXPECT_EQ(rasteriserThreads(), 0) << "left running after the last surface";

    setenv("LP_NUM_THREADS", "2", 1);
    auto next = EglHeadlessSurface::create(error);
    ASSERT_NE(next, nullptr) << error;
    EXPECT_TRUE(next->makeCurrent());
    EXPECT_EQ(rasteriserThreads(), 2);
}

}  // namespace
