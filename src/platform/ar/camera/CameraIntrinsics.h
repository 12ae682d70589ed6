#pragma once
#include <string>
#include <variant>
#include <vector>

namespace korva::ar {

// A pinhole camera with optional lens distortion, in pixels of a picture of
// `width` x `height` (rows from the top, as the camera delivers them).
struct CameraIntrinsics {
    double fx = 0, fy = 0, cx = 0, cy = 0;
    std::vector<double> distortion;  // k1 k2 p1 p2 [k3 ...]; empty: none
    int width = 0, height = 0;

    // Square pixels, centred principal point, no distortion: what a webcam
    // of unknown make is close to.
    static CameraIntrinsics fromHorizontalFov(double degrees, int width, int height);
    // The calibration tool's YAML or XML ("camera_matrix" and
    // "distortion_coefficients", with "image_width" and "image_height" when
    // it wrote them). An error text names what is wrong.
    static std::variant<CameraIntrinsics, std::string> load(const std::string& path);
    // The same lens on a picture of another size (a calibration made at
    // 1920 x 1080 used at 1280 x 720 scales by 2/3).
    CameraIntrinsics scaledTo(int width, int height) const;
    bool distorted() const;
    double horizontalFovDegrees() const;
};

}  // namespace korva::ar
