/*
 * Turns camera poses into short synthetic videos and reads them back as pictures. Each clip is
 * rendered frame by frame, encoded through OpenCV's FFmpeg writer and put in a folder named after
 * the running test, below one folder per process that goes at normal exit.
 */
#include "CameraTestClip.h"

#include <gtest/gtest.h>

#include <opencv2/videoio.hpp>

namespace korva::ar::test {
namespace {

// This run's clips go when the test program ends.
struct RunFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("korva-camera-" + std::to_string(::getpid()));
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& runFolder() {
    static RunFolder folder;
    return folder.path;
}

}  // namespace

std::filesystem::path testFolder() {
    // Null when no test is running, so suite-level set-up cannot call this.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised tests have slashes in their names: `All/Clip` and `Reads/0` become the single
    // folder `All_Clip_Reads_0`.
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = runFolder() / name;
    std::filesystem::create_directories(dir);
    return dir;
}

std::string writeClip(const std::string& name, const std::vector<ClipFrame>& frames, const CameraIntrinsics& k,
                      double noiseSigma, int fourcc) {
    std::string path = (testFolder() / name).string();
    MarkerFloorRenderer renderer(0.20);
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, fourcc, 30,
                           cv::Size(k.width, k.height));
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, 95);
    EXPECT_TRUE(writer.isOpened()) << "OpenCV cannot write " << path;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        MarkerFloorRenderer::Options o;
        o.withMarker = frames[i].withMarker;
        // Seeds follow the index (1, 2, 3...), so equal poses differ in seed yet a rerun repeats
        // them.
        o.noiseSeed = i + 1;
        o.noiseSigma = noiseSigma;
        writer.write(renderer.render(frames[i].pose, k, o));
    }
    writer.release();
    return path;
}

std::vector<cv::Mat> readClip(const std::string& path) {
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    std::vector<cv::Mat> out;
    // Reused by each read, hence the clone: stored pictures must not share its pixels.
    cv::Mat frame;
    while (capture.read(frame)) out.push_back(frame.clone());
    return out;
}

double viewAngleDegrees(const glm::dquat& a, const glm::dquat& b) {
    glm::dvec3 fa = a * glm::dvec3(0, 0, 1), fb = b * glm::dvec3(0, 0, 1);
    // Rounding can push the dot product of equal directions just past 1, where acos gives NaN.
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(fa), glm::normalize(fb)), -1.0, 1.0)));
}

}  // namespace korva::ar::test
