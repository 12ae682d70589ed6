#pragma once
#include <array>
#include <optional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include "CameraIntrinsics.h"

namespace korva::ar {

// A camera pose in the app's world: the floor is y = 0, the marker's centre
// the origin, its edges along x and z (the printed top edge towards +z).
// The camera looks along its +z with +y up, as the engine's cameras do.
struct CameraPose {
    glm::dvec3 position{0.0};
    glm::dquat rotation{1.0, 0.0, 0.0, 0.0};
};

// The marker in one picture: its four corners (top left, top right, bottom
// right, bottom left as printed) and the marker's pose in OpenCV's camera
// frame (x right, y down, z forward).
struct MarkerObservation {
    std::array<cv::Point2f, 4> corners;
    cv::Vec3d rvec, tvec;
};

// Finds the one printed marker (dictionary 4x4_50, id 0) and where the
// camera stands relative to it.
class MarkerTracker {
public:
    static constexpr int kMarkerId = 0;
    static constexpr int kDictionary = cv::aruco::DICT_4X4_50;

    explicit MarkerTracker(double markerSide);

    // Looks first around where the marker was in the previous picture (a
    // few per cent of the pixels), then, if it is not there, everywhere.
    std::optional<MarkerObservation> track(const cv::Mat& bgr, const CameraIntrinsics& k);
    // The next picture is searched whole (after a reset or a jump).
    void forget() { lastBox_.reset(); }
    // The part of the picture in which the last track() found the marker
    // (empty if it found none): the window, or the whole picture.
    cv::Rect lastSearch() const { return lastSearch_; }
    double markerSide() const { return side_; }

    // The marker's corners on the floor, in the order the detector gives them.
    static std::array<cv::Point3f, 4> markerCorners(double side);
    // rvec/tvec (marker in camera) -> the camera's pose in the world.
    static CameraPose cameraPoseOf(const cv::Vec3d& rvec, const cv::Vec3d& tvec);
    // The inverse, for drawing pictures at a known pose: the marker frame in
    // OpenCV's camera frame. A floor point (x, 0, z) is (x, z, 0) there.
    static void markerInCamera(const CameraPose& pose, cv::Vec3d& rvec, cv::Vec3d& tvec);
    static cv::Matx33d cameraMatrix(const CameraIntrinsics& k);
    static cv::Mat distortion(const CameraIntrinsics& k);

private:
    // `minPerimeterRate`: the smallest outline looked at, as a share of the
    // searched part's longer side (the detector's own default if none).
    std::optional<MarkerObservation> find(const cv::Mat& gray, cv::Point2f offset, const CameraIntrinsics& k,
                                          std::optional<double> minPerimeterRate);

    double side_;
    std::optional<cv::Rect> lastBox_;
    cv::Rect lastSearch_;
    cv::Ptr<cv::aruco::Dictionary> dictionary_;
    cv::Ptr<cv::aruco::DetectorParameters> parameters_, windowParameters_;
    cv::Size picture_;  // of the picture searched now
    cv::Mat gray_;
    std::vector<int> ids_;
    std::vector<std::vector<cv::Point2f>> corners_, rejected_;
};

}  // namespace korva::ar
