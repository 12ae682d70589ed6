#include "platform/engine/HeapTrimmer.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace korva;

namespace {

std::optional<double> rssAnonMiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("RssAnon:", 0) != 0) continue;
        std::istringstream rest(line.substr(8));
        double kib = 0;
        if (rest >> kib) return kib / 1024.0;
    }
    return std::nullopt;
}

// Pictures freed with a scene leave their pages inside the heap, between
// blocks still in use; only a trim hands them back. The trim runs on the
// trimmer's thread, and the pages are gone once it says it is done.
TEST(HeapTrimmer, FreedPagesInsideTheHeapGoBackOnItsThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory by its own rules";
#endif
    // As the engine sets it: pictures stay in the heap, and only a large
    // free top is given back by itself.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    HeapTrimmer trimmer;
    constexpr std::size_t kBlocks = 96, kBlock = 1024 * 1024;
    std::vector<std::unique_ptr<char[]>> pictures;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        pictures.emplace_back(new char[kBlock]);
        std::memset(pictures.back().get(), 1, kBlock);  // resident, as a decoded picture is
    }
    const std::optional<double> held = rssAnonMiB();
    if (!held) GTEST_SKIP() << "no RssAnon in /proc/self/status";
    // Every other one goes: each freed block lies between two in use, where
    // nothing but a trim gives its pages back.
    for (std::size_t i = 0; i < kBlocks; i += 2) pictures[i].reset();
    const double freed = *rssAnonMiB();
    EXPECT_GT(freed, *held - 8) << "the freed blocks were given back without a trim; the test shows nothing";

    const std::uint64_t before = trimmer.finished();
    trimmer.request();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (trimmer.finished() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(trimmer.finished(), before) << "no trim within 10 s";
    EXPECT_LT(*rssAnonMiB(), freed - 40) << "the trim gave back less than 40 of the 48 MiB freed";
}

}  // namespace
