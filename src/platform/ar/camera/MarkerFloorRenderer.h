#pragma once
#include <array>

#include <opencv2/core.hpp>

#include "CameraIntrinsics.h"
#include "MarkerTracker.h"

namespace korva::ar {

// Draws what a camera at a known pose sees of a wooden floor with the printed
// marker lying at the world origin: the floor and the marker sheet put into
// the picture by the floor plane's homography, drawn at twice the size and
// averaged down (edges as a lens blurs them), the lens distortion applied
// when the intrinsics have one, and sensor noise on top. For the tests, the
// benchmarks and the tour's clips: pictures whose true camera pose is known.
class MarkerFloorRenderer {
public:
    struct Options {
        bool withMarker = true;
        double noiseSigma = 2.0;  // grey levels
        std::uint64_t noiseSeed = 1;
    };

    explicit MarkerFloorRenderer(double markerSide);

    // Camera poses must look down at the floor: every pixel's ray meets it.
    cv::Mat render(const CameraPose& pose, const CameraIntrinsics& k, const Options& options) const;
    cv::Mat render(const CameraPose& pose, const CameraIntrinsics& k) const { return render(pose, k, Options{}); }

    // Where the marker's corners land in the picture (with the lens), in the
    // detector's order.
    std::array<cv::Point2f, 4> projectCorners(const CameraPose& pose, const CameraIntrinsics& k) const;

    // A camera at `distance` metres from the marker's centre, `height` above
    // the floor, looking at the marker from the direction `bearing` degrees
    // (0: from -z), turned by `roll` degrees about its view.
    static CameraPose lookingAtMarker(double distance, double height, double bearing, double roll = 0.0,
                                      glm::dvec3 target = glm::dvec3(0.0));

    // The marker as printed: black square `pixels` wide, no margin.
    static cv::Mat markerPicture(int pixels);

private:
    cv::Mat floor_;  // one metre of floor, tiling
    cv::Mat sheet_;  // the marker with its white margin
    double side_;
};

}  // namespace korva::ar
