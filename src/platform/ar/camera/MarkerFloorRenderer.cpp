/*
 * Makes camera pictures by mapping two flat textures, a floor tile and a marker sheet, through one
 * plane-to-image matrix. The constructor prepares both textures once; render() then warps the
 * floor, lays the sheet over it, shrinks the result, bends it by the lens and adds noise, in that
 * order. projectCorners() starts from the same MarkerTracker::markerInCamera() conversion, so its
 * points belong to the drawn picture, and lookingAtMarker() builds poses for both. The lens maps
 * are the one state shared between renderers, behind a mutex.
 */
#include "MarkerFloorRenderer.h"

#include <cmath>
#include <map>
#include <mutex>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace korva::ar {
namespace {

constexpr int kFloorPixels = 400;  // a metre of floor: 2.5 mm a pixel
constexpr int kMarkerCells = 6;    // 4 x 4 bits and the black border
constexpr int kSheetPixelsPerCell = 64;
constexpr double kPi = 3.14159265358979323846;

// Warm planks 20 cm wide with grain, tiling every metre in both directions.
cv::Mat woodFloor() {
    cv::Mat floor(kFloorPixels, kFloorPixels, CV_8UC3);
    const int planks = 5, rowPx = kFloorPixels / planks;
    for (int y = 0; y < kFloorPixels; ++y) {
        int plank = y / rowPx;
        double tone = 0.9 + 0.1 * std::sin(plank * 2.3 + 0.7);
        // The joints fall at 90, 250, 10, 170 and 330: staggered from row to row, and none so near
        // the tile's edge that the seam test would have to wrap around.
        int joint = (plank * 160 + 90) % kFloorPixels;  // where this row's plank ends
        for (int x = 0; x < kFloorPixels; ++x) {
            double u = 2 * kPi * x / kFloorPixels, v = 2 * kPi * y / kFloorPixels;
            // u and v go once round per tile and enter the sines with whole factors only, so the
            // grain meets itself where the tile repeats.
            double grain = 0.06 * std::sin(7 * v + 1.5 * std::sin(2 * u + plank)) + 0.035 * std::sin(23 * v + 3 * u) +
                           0.02 * std::sin(61 * v + plank * 4.1);
            double s = tone + grain;
            bool seam = (y % rowPx) < 2 || std::abs(x - joint) < 2;
            if (seam) s *= 0.55;
            floor.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(95 * s), cv::saturate_cast<uchar>(140 * s),
                                                  cv::saturate_cast<uchar>(182 * s));
        }
    }
    return floor;
}

// Plane points have z = 0, so the rotation's third column drops out and its first two with the
// translation make a 3 x 3 homography from metres on the marker plane to pixels.
cv::Matx33d planeToImage(const CameraPose& pose, const cv::Matx33d& K) {
    cv::Vec3d rvec, tvec;
    MarkerTracker::markerInCamera(pose, rvec, tvec);
    cv::Matx33d R;
    cv::Rodrigues(rvec, R);
    cv::Matx33d Rt(R(0, 0), R(0, 1), tvec[0], R(1, 0), R(1, 1), tvec[1], R(2, 0), R(2, 1), tvec[2]);
    return K * Rt;
}

// For each pixel of the distorted picture, where it lies in the pinhole one.
const cv::Mat& distortionMap(const CameraIntrinsics& k) {
    static std::mutex mutex;
    static std::map<std::vector<double>, cv::Mat> maps;
    // The key holds each value the map is computed from; one left out would hand a camera another
    // one's map.
    std::vector<double> key = {k.fx, k.fy, k.cx, k.cy, double(k.width), double(k.height)};
    key.insert(key.end(), k.distortion.begin(), k.distortion.end());
    std::lock_guard lock(mutex);
    // A new key gets an empty Mat, which marks it as not yet computed. The reference stays valid
    // after the lock is gone, because std::map does not move its entries and none is erased here.
    cv::Mat& map = maps[key];
    if (map.empty()) {
        std::vector<cv::Point2f> pixels;
        pixels.reserve(static_cast<std::size_t>(k.width) * static_cast<std::size_t>(k.height));
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x) pixels.emplace_back(float(x), float(y));
        std::vector<cv::Point2f> ideal;
        cv::Mat K(MarkerTracker::cameraMatrix(k));
        // The last K turns the result back into pixels; without it the points would come out in
        // normalised camera coordinates.
        cv::undistortPoints(pixels, ideal, K, MarkerTracker::distortion(k), cv::noArray(), K);
        // Copied, since `ideal` ends with this block, and shaped to one x, y pair per pixel as
        // remap() reads it.
        map = cv::Mat(ideal, true).reshape(2, k.height);
    }
    return map;
}

}  // namespace

MarkerFloorRenderer::MarkerFloorRenderer(double markerSide) : side_(markerSide) {
    floor_ = woodFloor();
    int cell = kSheetPixelsPerCell;
    cv::Mat marker = markerPicture(kMarkerCells * cell);
    // Eight cells of 64 pixels, 512 each way: the marker's six and one of paper on every side.
    sheet_ = cv::Mat(marker.rows + 2 * cell, marker.cols + 2 * cell, CV_8UC3, cv::Scalar(238, 240, 240));
    cv::Mat bgr;
    cv::cvtColor(marker, bgr, cv::COLOR_GRAY2BGR);
    // Printed black is not quite black, paper not quite white.
    bgr.convertTo(bgr, CV_8UC3, (238.0 - 25.0) / 255.0, 25.0);
    bgr.copyTo(sheet_(cv::Rect(cell, cell, marker.cols, marker.rows)));
}

cv::Mat MarkerFloorRenderer::markerPicture(int pixels) {
    cv::Mat marker;
    // The last argument makes the black border one cell wide, so six pixels give exactly one pixel
    // a cell.
    cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(MarkerTracker::kDictionary), MarkerTracker::kMarkerId,
                          pixels, marker, 1);
    return marker;
}

cv::Mat MarkerFloorRenderer::render(const CameraPose& pose, const CameraIntrinsics& k, const Options& options) const {
    // Drawn at twice the size: pixel centres move by half a pixel each way.
    cv::Matx33d K2(2 * k.fx, 0, 2 * k.cx + 0.5, 0, 2 * k.fy, 2 * k.cy + 0.5, 0, 0, 1);
    // Final pixel i is the mean of big pixels 2i and 2i + 1, whose middle is 2i + 0.5: a cx of
    // 319.5 becomes 639.5.
    cv::Matx33d H = planeToImage(pose, K2);
    cv::Size big(2 * k.width, 2 * k.height);

    double metresPerFloorPixel = 1.0 / kFloorPixels;
    cv::Matx33d floorToPlane(metresPerFloorPixel, 0, 0, 0, metresPerFloorPixel, 0, 0, 0, 1);
    cv::Mat picture;
    cv::warpPerspective(floor_, picture, cv::Mat(H * floorToPlane), big, cv::INTER_LINEAR, cv::BORDER_WRAP);

    if (options.withMarker) {
        // Sheet pixel (a, b) -> marker plane: its rows run down the printed
        // marker, against the marker's y.
        double sheetSide = side_ * (kMarkerCells + 2) / kMarkerCells, s = sheetSide / sheet_.cols;
        // For a 20 cm marker the sheet is 26.7 cm wide; column 64, where the black begins, lands
        // at x = -0.1, the marker's left edge.
        cv::Matx33d sheetToPlane(s, 0, -sheetSide / 2, 0, -s, sheetSide / 2, 0, 0, 1);
        // The transparent border leaves the floor already drawn in `picture` untouched wherever
        // the sheet does not reach.
        cv::warpPerspective(sheet_, picture, cv::Mat(H * sheetToPlane), big, cv::INTER_LINEAR,
                            cv::BORDER_TRANSPARENT);
    }
    cv::Mat out;
    cv::resize(picture, out, cv::Size(k.width, k.height), 0, 0, cv::INTER_AREA);
    // After the shrinking, because the map has one entry per pixel of the final size.
    if (k.distorted()) {
        cv::Mat lens;
        cv::remap(out, lens, distortionMap(k), cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        out = lens;
    }
    if (options.noiseSigma > 0) {
        // Signed 16 bits keep negative noise and sums beyond 255; the conversion back to 8 bits
        // clamps them. The same seed gives the same noise.
        cv::Mat noise(out.size(), CV_16SC3);
        cv::RNG rng(options.noiseSeed);
        rng.fill(noise, cv::RNG::NORMAL, 0, options.noiseSigma);
        cv::Mat sum;
        out.convertTo(sum, CV_16SC3);
        sum += noise;
        sum.convertTo(out, CV_8UC3);
    }
    return out;
}

std::array<cv::Point2f, 4> MarkerFloorRenderer::projectCorners(const CameraPose& pose, const CameraIntrinsics& k) const {
    cv::Vec3d rvec, tvec;
    MarkerTracker::markerInCamera(pose, rvec, tvec);
    auto corners = MarkerTracker::markerCorners(side_);
    std::vector<cv::Point3f> object(corners.begin(), corners.end());
    std::vector<cv::Point2f> image;
    cv::projectPoints(object, rvec, tvec, MarkerTracker::cameraMatrix(k), MarkerTracker::distortion(k), image);
    return {image[0], image[1], image[2], image[3]};
}

CameraPose MarkerFloorRenderer::lookingAtMarker(double distance, double height, double bearing, double roll,
                                                glm::dvec3 target) {
    double b = bearing * kPi / 180.0;
    // The horizontal leg of the triangle: distance 1 and height 0.6 give 0.8, so bearing 0 puts
    // the camera at z = -0.8 from the target.
    double ground = std::sqrt(std::max(0.0, distance * distance - height * height));
    CameraPose pose;
    pose.position = target + glm::dvec3(-std::sin(b) * ground, height, -std::cos(b) * ground);
    glm::dvec3 forward = glm::normalize(target - pose.position);
    // The camera frame: +z forward, +y up, +x right (left-handed world as the
    // engine draws it: right = up x forward).
    glm::dvec3 right = glm::normalize(glm::cross(glm::dvec3(0, 1, 0), forward));
    glm::dvec3 up = glm::cross(forward, right);
    // The columns are the images of the camera's x, y and z axes. They are unit length and at
    // right angles, as quat_cast() needs.
    glm::dmat3 basis(right, up, forward);
    pose.rotation = glm::quat_cast(basis);
    // Multiplied on the right, the roll turns about the camera's own view axis; on the left it
    // would turn about the world's z.
    if (roll != 0.0) pose.rotation = pose.rotation * glm::angleAxis(roll * kPi / 180.0, glm::dvec3(0, 0, 1));
    return pose;
}

}  // namespace korva::ar
