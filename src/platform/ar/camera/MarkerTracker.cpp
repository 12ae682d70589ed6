#include "MarkerTracker.h"

#include <algorithm>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace korva::ar {
namespace {

constexpr float kEdgeMargin = 3.0f;  // pixels

// Marker frame -> world: the marker's x stays x, its normal (towards the
// camera) becomes up, its printed "up" becomes +z. The engine's camera frame
// is OpenCV's with y flipped, a mirror; this one mirrors back, so the two
// together are a rotation.
const glm::dmat3 kMarkerToWorld(1, 0, 0,   // image of marker x (column 0)
                                0, 0, 1,   // image of marker y
                                0, 1, 0);  // image of marker z
const glm::dmat3 kFlipY(1, 0, 0, 0, -1, 0, 0, 0, 1);

glm::dmat3 toGlm(const cv::Matx33d& m) {
    glm::dmat3 g;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) g[c][r] = m(r, c);
    return g;
}

cv::Matx33d toCv(const glm::dmat3& g) {
    cv::Matx33d m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m(r, c) = g[c][r];
    return m;
}

}  // namespace

MarkerTracker::MarkerTracker(double markerSide)
    : side_(markerSide),
      dictionary_(cv::aruco::getPredefinedDictionary(kDictionary)),
      parameters_(cv::aruco::DetectorParameters::create()) {
    // Sub-pixel corners: at 3 m a 20 cm marker is some 70 pixels wide, and
    // a pixel of corner error is a centimetre of distance.
    parameters_->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    windowParameters_ = cv::makePtr<cv::aruco::DetectorParameters>(*parameters_);
}

std::array<cv::Point3f, 4> MarkerTracker::markerCorners(double side) {
    float h = static_cast<float>(side / 2.0);
    return {cv::Point3f(-h, h, 0), cv::Point3f(h, h, 0), cv::Point3f(h, -h, 0), cv::Point3f(-h, -h, 0)};
}

cv::Matx33d MarkerTracker::cameraMatrix(const CameraIntrinsics& k) {
    return cv::Matx33d(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
}

cv::Mat MarkerTracker::distortion(const CameraIntrinsics& k) {
    if (k.distortion.empty()) return cv::Mat::zeros(1, 5, CV_64F);
    return cv::Mat(k.distortion, true).reshape(1, 1);
}

std::optional<MarkerObservation> MarkerTracker::track(const cv::Mat& bgr, const CameraIntrinsics& k) {
    if (bgr.empty()) return std::nullopt;
    std::optional<MarkerObservation> seen;
    picture_ = cv::Size(bgr.cols, bgr.rows);
    cv::Rect whole(0, 0, bgr.cols, bgr.rows);
    auto grayOf = [&](cv::Rect part) -> cv::Mat {
        if (bgr.channels() != 3) return bgr(part);
        // Only the part searched is turned grey: on a video the window is a
        // fifth of the picture, and this runs on every picture.
        cv::cvtColor(bgr(part), gray_, cv::COLOR_BGR2GRAY);
        return gray_;
    };
    if (lastBox_) {
        // Half the marker's size on every side is more than it moves from
        // one video picture to the next; a larger jump falls back to the
        // whole picture below. An outline shorter than half the box the
        // marker filled is shorter than the marker itself in that box: paper
        // grain and plank joints, which need not be decoded.
        cv::Rect box = *lastBox_;
        int grow = std::max({box.width / 2, box.height / 2, 32});
        cv::Rect window = cv::Rect(box.x - grow, box.y - grow, box.width + 2 * grow, box.height + 2 * grow) & whole;
        if (window.area() < whole.area() / 2) {
            double outline = 2.0 * (box.width + box.height);
            seen = find(grayOf(window), cv::Point2f(window.tl()), k,
                        0.5 * outline / std::max(window.width, window.height));
            lastSearch_ = window;
        }
    }
    if (!seen) {
        seen = find(grayOf(whole), {0, 0}, k, std::nullopt);
        lastSearch_ = whole;
    }
    if (!seen) lastSearch_ = {};
    if (seen) {
        std::vector<cv::Point2f> corners(seen->corners.begin(), seen->corners.end());
        lastBox_ = cv::boundingRect(corners);
    } else {
        lastBox_.reset();
    }
    return seen;
}

std::optional<MarkerObservation> MarkerTracker::find(const cv::Mat& gray, cv::Point2f offset, const CameraIntrinsics& k,
                                                    std::optional<double> minPerimeterRate) {
    windowParameters_->minMarkerPerimeterRate = minPerimeterRate.value_or(parameters_->minMarkerPerimeterRate);
    cv::aruco::detectMarkers(gray, dictionary_, corners_, ids_, minPerimeterRate ? windowParameters_ : parameters_,
                             rejected_);
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] != kMarkerId || corners_[i].size() != 4) continue;
        for (cv::Point2f& c : corners_[i]) c += offset;
        // A marker cut by the picture's edge still decodes, but its corner
        // there is wherever the edge cut it: a pose from it is centimetres off.
        bool cut = false;
        for (const cv::Point2f& c : corners_[i])
            cut = cut || c.x < kEdgeMargin || c.y < kEdgeMargin || c.x > picture_.width - 1 - kEdgeMargin ||
                  c.y > picture_.height - 1 - kEdgeMargin;
        if (cut) continue;
        MarkerObservation o;
        for (int c = 0; c < 4; ++c) o.corners[static_cast<std::size_t>(c)] = corners_[i][static_cast<std::size_t>(c)];
        auto object = markerCorners(side_);
        std::vector<cv::Point3f> objectPoints(object.begin(), object.end());
        // The square's own solver: exact for four coplanar corners, and it
        // keeps the better of the two mirror solutions a flat square allows.
        if (!cv::solvePnP(objectPoints, corners_[i], cameraMatrix(k), distortion(k), o.rvec, o.tvec, false,
                          cv::SOLVEPNP_IPPE_SQUARE))
            continue;
        if (o.tvec[2] <= 0) continue;
        return o;
    }
    return std::nullopt;
}

CameraPose MarkerTracker::cameraPoseOf(const cv::Vec3d& rvec, const cv::Vec3d& tvec) {
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    glm::dmat3 rt = glm::transpose(toGlm(r));
    glm::dvec3 t(tvec[0], tvec[1], tvec[2]);
    CameraPose pose;
    pose.position = kMarkerToWorld * (-(rt * t));
    pose.rotation = glm::normalize(glm::quat_cast(kMarkerToWorld * rt * kFlipY));
    return pose;
}

void MarkerTracker::markerInCamera(const CameraPose& pose, cv::Vec3d& rvec, cv::Vec3d& tvec) {
    // X_cv = F q^-1 (M X_m - p): rotation F q^-1 M, translation -F q^-1 p.
    glm::dmat3 toCamera = kFlipY * glm::transpose(glm::mat3_cast(pose.rotation));
    glm::dvec3 t = -(toCamera * pose.position);
    cv::Rodrigues(toCv(toCamera * kMarkerToWorld), rvec);
    tvec = cv::Vec3d(t.x, t.y, t.z);
}

}  // namespace korva::ar
