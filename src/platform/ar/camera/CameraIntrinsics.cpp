/*
 * Gets pinhole parameters from a field of view or an OpenCV calibration file and fits them to a
 * picture size. The values are in pixels, so they hold for one size only. A loaded calibration may
 * carry no size (width and height 0) until scaledTo sets one, and horizontalFovDegrees needs that
 * width.
 */
#include "CameraIntrinsics.h"

#include <cmath>

#include <opencv2/core.hpp>

namespace korva::ar {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The first name present wins; if none is, the returned node is empty().
cv::FileNode firstOf(const cv::FileStorage& fs, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        cv::FileNode node = fs[name];
        if (!node.empty()) return node;
    }
    return {};
}

}  // namespace

CameraIntrinsics CameraIntrinsics::fromHorizontalFov(double degrees, int width, int height) {
    CameraIntrinsics k;
    k.width = width;
    k.height = height;
    // The angle is halved and turned into radians in one step: 60 degrees at width 1280 gives 640
    // / tan(30°), about 1108.5 pixels.
    k.fx = k.fy = width / 2.0 / std::tan(degrees * kPi / 360.0);
    k.cx = width / 2.0;
    k.cy = height / 2.0;
    return k;
}

std::variant<CameraIntrinsics, std::string> CameraIntrinsics::load(const std::string& path) {
    cv::FileStorage fs;
    try {
        if (!fs.open(path, cv::FileStorage::READ)) return "cannot read the calibration file " + path;
        cv::Mat matrix, coefficients;
        cv::FileNode m = firstOf(fs, {"camera_matrix", "cameraMatrix", "K"});
        if (m.empty()) return path + ": no camera_matrix";
        m >> matrix;
        if (matrix.rows != 3 || matrix.cols != 3) return path + ": camera_matrix is not 3 x 3";
        // at<double> does not convert, so the elements must be doubles first.
        matrix.convertTo(matrix, CV_64F);
        cv::FileNode d = firstOf(fs, {"distortion_coefficients", "dist_coeffs", "distCoeffs", "D"});
        if (!d.empty()) d >> coefficients;
        CameraIntrinsics k;
        k.fx = matrix.at<double>(0, 0);
        k.fy = matrix.at<double>(1, 1);
        k.cx = matrix.at<double>(0, 2);
        k.cy = matrix.at<double>(1, 2);
        // Written as !(x > 0) so that NaN is rejected too.
        if (!(k.fx > 0) || !(k.fy > 0) || !std::isfinite(k.cx) || !std::isfinite(k.cy))
            return path + ": camera_matrix has no usable focal length";
        if (!coefficients.empty()) {
            coefficients.convertTo(coefficients, CV_64F);
            // One row, whether the file stored a row or a column.
            coefficients = coefficients.reshape(1, 1);
            for (int i = 0; i < coefficients.cols; ++i) k.distortion.push_back(coefficients.at<double>(0, i));
            if (k.distortion.size() < 4) return path + ": distortion_coefficients needs at least 4 values";
        }
        cv::FileNode w = fs["image_width"], h = fs["image_height"];
        if (!w.empty() && !h.empty()) {
            k.width = static_cast<int>(w.real());
            k.height = static_cast<int>(h.real());
        }
        return k;
    } catch (const cv::Exception&) {
        return path + ": not a calibration file OpenCV can read";
    }
}

CameraIntrinsics CameraIntrinsics::scaledTo(int width, int height) const {
    // Without a recorded size the principal point tells the size it was made for.
    int w0 = this->width > 0 ? this->width : static_cast<int>(std::lround(cx * 2));
    int h0 = this->height > 0 ? this->height : static_cast<int>(std::lround(cy * 2));
    // Without a positive old size there is no ratio, so only the new size is recorded.
    if (w0 <= 0 || h0 <= 0 || (w0 == width && h0 == height)) {
        CameraIntrinsics same = *this;
        same.width = width;
        same.height = height;
        return same;
    }
    double sx = static_cast<double>(width) / w0, sy = static_cast<double>(height) / h0;
    // Distortion is copied unscaled, since its coefficients apply to normalised coordinates, not
    // pixels.
    CameraIntrinsics k = *this;
    k.fx *= sx;
    k.cx *= sx;
    k.fy *= sy;
    k.cy *= sy;
    k.width = width;
    k.height = height;
    return k;
}

// Coefficients that are all zero count as no distortion.
bool CameraIntrinsics::distorted() const {
    for (double c : distortion)
        if (c != 0.0) return true;
    return false;
}

// Inverse of fromHorizontalFov; assumes a centred principal point.
double CameraIntrinsics::horizontalFovDegrees() const { return 2.0 * std::atan(width / 2.0 / fx) * 180.0 / kPi; }

}  // namespace korva::ar
