#include <gtest/gtest.h>

#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/camera/CameraIntrinsics.h"
#include "platform/ar/camera/MarkerFloorRenderer.h"
#include "platform/ar/camera/MarkerTracker.h"

namespace korva::ar {
namespace {

struct WindowCase {
    std::string name;
    CameraPose before, after;
};

// The marker seen before is looked for only near where it was, on a grey
// copy of that part alone: found there, its corners and pose must be the
// ones a search of the whole picture gives (a window offset off by a pixel,
// or the edge test done against the window's size instead of the picture's,
// shows here), and a jump out of the window must still find it.
TEST(MarkerTrackerWindow, FindsTheMarkerNearItsLastPlaceAsTheWholePictureDoes) {
    const double side = 0.20;
    const CameraIntrinsics k = CameraIntrinsics::fromHorizontalFov(60.0, 1280, 720);
    MarkerFloorRenderer renderer(side);
    auto at = [](double distance, double height, double bearing, glm::dvec3 target = glm::dvec3(0.0)) {
        return MarkerFloorRenderer::lookingAtMarker(distance, height, bearing, 0.0, target);
    };
    const std::vector<WindowCase> cases = {
        {"a small sway in the middle", at(1.8, 1.3, 0.0), at(1.8, 1.3, 3.0)},
        {"far and small", at(3.0, 1.6, 10.0), at(3.0, 1.6, 12.0)},
        {"near the right edge", at(1.5, 1.2, 0.0, {-0.70, 0.0, 0.0}), at(1.5, 1.2, 1.0, {-0.71, 0.0, 0.0})},
        {"near the bottom edge", at(1.5, 1.3, 0.0, {0.0, 0.0, 0.34}), at(1.5, 1.3, 0.0, {0.0, 0.0, 0.35})},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat before = renderer.render(c.before, k), after = renderer.render(c.after, k);
        MarkerTracker tracking(side), fresh(side);
        ASSERT_TRUE(tracking.track(before, k));
        auto windowed = tracking.track(after, k);
        auto whole = fresh.track(after, k);
        ASSERT_TRUE(whole);
        ASSERT_TRUE(windowed);
        EXPECT_LT(tracking.lastSearch().area(), after.cols * after.rows / 4) << "searched the whole picture";
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(windowed->corners[i].x, whole->corners[i].x, 0.01);
            EXPECT_NEAR(windowed->corners[i].y, whole->corners[i].y, 0.01);
        }
        EXPECT_NEAR(cv::norm(windowed->tvec - whole->tvec), 0.0, 1e-4);
    }

    // From one side of the picture to the other between two pictures.
    cv::Mat left = renderer.render(at(1.5, 1.2, 0.0, {0.4, 0.0, 0.0}), k);
    cv::Mat right = renderer.render(at(1.5, 1.2, 0.0, {-0.4, 0.0, 0.0}), k);
    MarkerTracker tracker(side);
    ASSERT_TRUE(tracker.track(left, k));
    ASSERT_TRUE(tracker.track(right, k));
    EXPECT_EQ(tracker.lastSearch(), cv::Rect(0, 0, right.cols, right.rows));
}

}  // namespace
}  // namespace korva::ar
