// The order in which one worker takes queued pictures: the largest first,
// equal ones as they came, and none passed over more often than the bound.
#include "catalogue/PictureWorkers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

using namespace korva;

namespace {

// Posts the jobs while the only worker is held by a first one, so all of
// them are queued before any is taken; returns the order they ran in.
std::vector<std::string> runOrder(const std::vector<std::pair<std::string, std::size_t>>& jobs) {
    std::mutex mutex;
    std::vector<std::string> order;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        PictureWorkers workers(1);
        workers.post([released] { released.wait(); });
        for (const auto& [name, size] : jobs)
            workers.post(
                [&, name = name] {
                    std::lock_guard lock(mutex);
                    order.push_back(name);
                },
                size);
        release.set_value();
        const std::uint64_t all = jobs.size() + 1;
        for (int i = 0; i < 2000 && workers.finished() < all; ++i)
            workers.waitForFinished(workers.finished(), std::chrono::milliseconds(5));
        EXPECT_EQ(workers.finished(), all);
    }
    return order;
}

}  // namespace

TEST(PictureWorkers, LargestFirstEqualOnesInTurnAndNoneLeftBehindForever) {
    EXPECT_EQ(runOrder({{"1", 1}, {"5a", 5}, {"3", 3}, {"5b", 5}, {"2", 2}}),
              (std::vector<std::string>{"5a", "5b", "3", "2", "1"}));

    // A small picture before a run of larger ones waits for as many of them
    // as the bound allows, then goes before the rest.
    std::vector<std::pair<std::string, std::size_t>> jobs{{"small", 1}};
    for (int i = 0; i < PictureWorkers::kMostPassedOver + 3; ++i) jobs.push_back({"L" + std::to_string(i), 100u + i});
    const std::vector<std::string> order = runOrder(jobs);
    ASSERT_EQ(order.size(), jobs.size());
    EXPECT_EQ(order[PictureWorkers::kMostPassedOver], "small");
    EXPECT_EQ(order.front(), "L" + std::to_string(PictureWorkers::kMostPassedOver + 2)) << "the largest first";
}
