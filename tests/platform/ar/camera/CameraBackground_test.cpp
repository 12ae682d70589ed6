#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "platform/ar/camera/CameraBackground.h"
#include "platform/ar/camera/CameraIntrinsics.h"

namespace korva::ar {
namespace {

// A picture whose every pixel differs from its neighbours in all three
// channels, so a shifted crop, swapped channels or a flipped row all show.
cv::Mat gradientPicture(int width, int height) {
    cv::Mat bgr(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5),
                                               static_cast<std::uint8_t>(x * 3 + y * 11));
    return bgr;
}

// The pixels made on the camera's worker are exactly those the main thread
// would have written, and pixels cut for another crop are refused, so a
// resized screen never shows a picture cut for the old one.
TEST(CameraBackgroundPixels, PreparedOffTheMainThreadMatchTheMainThreadsAndFollowTheCrop) {
    const cv::Mat picture = gradientPicture(128, 72);
    const CameraIntrinsics k = CameraIntrinsics::fromHorizontalFov(60.0, 128, 72);
    const glm::ivec2 portrait{54, 96};

    CameraBackground onMain;
    onMain.fit(portrait, k);
    onMain.show(picture, k);

    CameraBackground viaWorker;
    viaWorker.fit(portrait, k);
    auto prepared = CameraBackground::prepare(picture, k, viaWorker.crop());
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(viaWorker.show(std::move(*prepared)));
    const Texture& a = *onMain.texture();
    const Texture& b = *viaWorker.texture();
    ASSERT_GT(a.width(), 0);
    ASSERT_LT(a.width(), picture.cols) << "a portrait screen shows only part of a landscape picture";
    EXPECT_EQ(b.width(), a.width());
    EXPECT_EQ(b.height(), a.height());
    EXPECT_TRUE(b.pixels() == a.pixels());

    // Cut for a landscape screen, shown on the portrait one: not taken.
    CameraBackground landscape;
    landscape.fit({96, 54}, k);
    auto stale = CameraBackground::prepare(picture, k, landscape.crop());
    ASSERT_TRUE(stale);
    const std::uint64_t before = b.version();
    EXPECT_FALSE(viaWorker.show(std::move(*stale)));
    EXPECT_EQ(b.version(), before);
}

// Pictures the worker leaves to the main thread: a distorting lens (its
// undistortion maps are the main thread's), a crop outside the picture,
// no crop yet, or no colour picture.
TEST(CameraBackgroundPixels, LeftToTheMainThreadWhereTheWorkerCannotCutThem) {
    const cv::Mat picture = gradientPicture(128, 72);
    const CameraIntrinsics pinhole = CameraIntrinsics::fromHorizontalFov(60.0, 128, 72);
    CameraIntrinsics distorted = pinhole;
    distorted.distortion = {-0.2, 0.0, 0.0, 0.0};
    ASSERT_TRUE(distorted.distorted());
    const cv::Rect inside(37, 0, 54, 72);
    EXPECT_TRUE(CameraBackground::prepare(picture, pinhole, inside));
    EXPECT_FALSE(CameraBackground::prepare(picture, distorted, inside));
    EXPECT_FALSE(CameraBackground::prepare(picture, pinhole, cv::Rect(100, 0, 54, 72)));
    EXPECT_FALSE(CameraBackground::prepare(picture, pinhole, cv::Rect()));
    EXPECT_FALSE(CameraBackground::prepare(cv::Mat(72, 128, CV_8UC1, cv::Scalar(9)), pinhole, inside));
}

}  // namespace
}  // namespace korva::ar
