#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/camera/CameraBackground.h"
#include "platform/ar/camera/JpegPlanes.h"

namespace korva::ar {
namespace {

// Smooth in every channel (so the JPEG keeps it well) but steep enough that
// a pixel's shift, a colour plane entered one pixel off or swapped channels
// change every pixel by several steps.
cv::Mat colourRamp(int width, int height) {
    cv::Mat bgr(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>(20 + 3 * x), static_cast<std::uint8_t>(30 + 2 * y),
                                               static_cast<std::uint8_t>(230 - 2 * x - y));
    return bgr;
}

// `subsampling`: TJSAMP_*, the colour planes' size against the picture's.
std::vector<std::uint8_t> jpegOf(const cv::Mat& bgr, int subsampling) {
    tjhandle tj = tjInitCompress();
    unsigned char* data = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(tj, bgr.data, bgr.cols, static_cast<int>(bgr.step), bgr.rows, TJPF_BGR, &data, &size,
                          subsampling, 95, 0),
              0);
    std::vector<std::uint8_t> bytes(data, data + size);
    tjFree(data);
    tjDestroy(tj);
    return bytes;
}

double meanDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    return cv::mean(d.reshape(1))[0];
}

double largestDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    double most = 0.0;
    cv::minMaxLoc(d.reshape(1), nullptr, &most);
    return most;
}

// The planes give the grey picture libjpeg gives, the whole picture in the
// colours a full decode gives, and any part of it in the same colours as
// the whole, wherever the part starts against the colour planes' grid.
TEST(JpegPlanes, PartsInColourMatchTheWholePictureForEverySubsampling) {
    const cv::Mat picture = colourRamp(70, 46);
    struct Sampling {
        const char* name;
        int subsampling;
    };
    const Sampling samplings[] = {
        {"4:2:0", TJSAMP_420}, {"4:2:2", TJSAMP_422}, {"4:4:0", TJSAMP_440}, {"4:4:4", TJSAMP_444}};
    const cv::Rect parts[] = {{0, 0, 70, 46}, {10, 4, 24, 30}, {11, 5, 23, 29}, {37, 0, 33, 46}, {1, 1, 1, 1}};
    for (const Sampling& s : samplings) {
        SCOPED_TRACE(s.name);
        const std::vector<std::uint8_t> jpeg = jpegOf(picture, s.subsampling);
        auto planes = JpegPlanes::decode(jpeg.data(), jpeg.size());
        ASSERT_TRUE(planes);
        ASSERT_EQ(planes->cols(), picture.cols);
        ASSERT_EQ(planes->rows(), picture.rows);

        const cv::Mat grey = cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
        EXPECT_EQ(largestDifference(planes->luma(), grey), 0.0);

        const cv::Mat whole = planes->toBgr();
        ASSERT_EQ(whole.size(), picture.size());
        // libjpeg's own decode rounds its colour planes up to size a little
        // differently: a few steps at most, about one on average.
        const cv::Mat reference = cv::imdecode(jpeg, cv::IMREAD_COLOR);
        EXPECT_LE(largestDifference(whole, reference), 6.0);
        EXPECT_LE(meanDifference(whole, reference), 1.5);
        EXPECT_LE(largestDifference(whole, picture), 8.0) << "colours the JPEG did not hold";

        for (const cv::Rect& part : parts) {
            SCOPED_TRACE(testing::Message() << part);
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(part.area()) * 4, 0);
            ASSERT_TRUE(planes->toRgba(part, rgba.data()));
            cv::Mat got(part.height, part.width, CV_8UC4, rgba.data()), expected;
            cv::cvtColor(whole(part), expected, cv::COLOR_BGR2RGBA);
            // Smoothing the colour planes up to full size reaches one pixel
            // beyond a part's edge, which a part cannot see: inside that
            // rim the colours are the whole picture's to the last bit.
            cv::Rect inside(1, 1, part.width - 2, part.height - 2);
            if (!inside.empty()) {
                EXPECT_EQ(largestDifference(got(inside), expected(inside)), 0.0);
            }
            EXPECT_LE(largestDifference(got, expected), 4.0);
        }

        // The background takes the same pixels from the planes as from the
        // whole picture in colour, for the crop a portrait screen shows.
        const CameraIntrinsics k = CameraIntrinsics::fromHorizontalFov(60.0, picture.cols, picture.rows);
        CameraBackground background;
        background.fit({27, 48}, k);
        auto fromPlanes = CameraBackground::prepare(*planes, k, background.crop());
        auto fromBgr = CameraBackground::prepare(whole, k, background.crop());
        ASSERT_TRUE(fromPlanes && fromBgr);
        cv::Rect c = background.crop();
        cv::Mat a(c.height, c.width, CV_8UC4, fromPlanes->rgba.data()), b(c.height, c.width, CV_8UC4, fromBgr->rgba.data());
        EXPECT_EQ(largestDifference(a(cv::Rect(1, 1, c.width - 2, c.height - 2)), b(cv::Rect(1, 1, c.width - 2, c.height - 2))),
                  0.0);
    }
}

TEST(JpegPlanes, GreyPicturesAndRefusals) {
    const cv::Mat grey(40, 30, CV_8UC1, cv::Scalar(90));
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", grey, jpeg));
    auto planes = JpegPlanes::decode(jpeg.data(), jpeg.size());
    ASSERT_TRUE(planes);
    cv::Mat bgr = planes->toBgr();
    ASSERT_EQ(bgr.type(), CV_8UC3);
    EXPECT_LE(largestDifference(bgr, cv::Mat(40, 30, CV_8UC3, cv::Scalar(90, 90, 90))), 1.0);

    const std::vector<std::uint8_t> colour = jpegOf(colourRamp(32, 32), TJSAMP_420);
    // Its last bytes gone: the end of the picture's data, not the header.
    const std::vector<std::uint8_t> cut(colour.begin(), colour.end() - 40);
    const std::vector<std::uint8_t> png = [] {
        std::vector<std::uint8_t> bytes;
        cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)), bytes);
        return bytes;
    }();
    // A picture cut off in the file shows what it holds (as FFmpeg would)
    // rather than ending the video.
    auto whole = JpegPlanes::decode(colour.data(), colour.size());
    auto part = JpegPlanes::decode(cut.data(), cut.size());
    ASSERT_TRUE(whole && part) << "a cut-off picture";
    EXPECT_EQ(largestDifference(part->luma()(cv::Rect(0, 0, 32, 8)), whole->luma()(cv::Rect(0, 0, 32, 8))), 0.0);
    EXPECT_FALSE(JpegPlanes::decode(cut.data(), 200)) << "a header cut off";
    EXPECT_FALSE(JpegPlanes::decode(png.data(), png.size()));
    EXPECT_FALSE(JpegPlanes::decode(colour.data(), 3));
    EXPECT_FALSE(JpegPlanes::decode(nullptr, 0));
    // A good picture after the broken ones still decodes on the same thread.
    auto again = JpegPlanes::decode(colour.data(), colour.size());
    ASSERT_TRUE(again);
    std::vector<std::uint8_t> rgba(4u * 32u * 32u);
    EXPECT_TRUE(again->toRgba({0, 0, 32, 32}, rgba.data()));
    EXPECT_FALSE(again->toRgba({20, 0, 13, 32}, rgba.data())) << "a part beyond the picture";
}

}  // namespace
}  // namespace korva::ar
