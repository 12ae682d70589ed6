/*
 * Keeps the camera picture on a quad that fills the AR camera's view. fit() derives the visible
 * crop, the quad and the field of view from the screen and the intrinsics, and the show()
 * overloads then fill the texture for that crop. fit() must therefore run first: after attach()
 * the crop is empty and nothing is shown. The prepare() overloads work from their arguments alone
 * and leave the result to be handed over later.
 */
#include "CameraBackground.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "MarkerTracker.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/MeshRenderer.h"

namespace korva::ar {

void CameraBackground::attach(SceneObject& cameraObject) {
    SceneObject* quad = cameraObject.scene().create(kObjectName, &cameraObject);
    auto* renderer = quad->addComponent<MeshRenderer>();
    // Material, mesh and texture are made once and shared by the quads of later scenes.
    if (!material_) {
        material_ = Material::create("Kamerabild", glm::vec4(1.0f), Shading::Unlit);
        material_->renderQueue = Material::kBackgroundQueue;
        texture_->streamed = true;
        material_->mainTexture = texture_;
    }
    renderer->mesh = mesh_;
    renderer->material = material_;
    quad_.reset(quad);
    // An empty crop makes the next fit() that finds a visible part report a change, so the picture
    // is written again.
    crop_ = {};
}

void CameraBackground::prepareUndistortion(const CameraIntrinsics& k, cv::Size size) {
    // The maps are keyed by size alone, so the intrinsics must stay the same for a given picture
    // size.
    if (mapSize_ == size && !mapA_.empty()) return;
    cv::Mat K(MarkerTracker::cameraMatrix(k));
    // K is also the new camera matrix, so focal lengths and principal point survive and the crop
    // from fit() still holds.
    cv::initUndistortRectifyMap(K, MarkerTracker::distortion(k), cv::Mat(), K, size, CV_16SC2, mapA_, mapB_);
    mapSize_ = size;
}

void CameraBackground::show(const cv::Mat& bgr, const CameraIntrinsics& k) {
    if (bgr.empty() || bgr.type() != CV_8UC3) return;
    cv::Rect crop = crop_ & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (crop.empty()) return;
    cv::Mat part = bgr(crop);
    if (k.distorted()) {
        // Content is drawn through a pinhole camera; the picture behind it
        // must be one too, or the floor under the planks bends away from them.
        prepareUndistortion(k, bgr.size());
        // Cutting the maps straightens only the shown part; the source stays whole because bent
        // rays may come from outside the crop.
        cv::remap(bgr, undistorted_, mapA_(crop), mapB_(crop), cv::INTER_LINEAR);
        part = undistorted_;
    }
    if (texture_->width() != part.cols || texture_->height() != part.rows) {
        PixelBytes px(static_cast<std::size_t>(part.cols) * static_cast<std::size_t>(part.rows) * 4);
        texture_->setPixels(part.cols, part.rows, std::move(px));
    }
    // Rows stay top-down; the quad's texture coordinates turn them upright.
    cv::Mat target(part.rows, part.cols, CV_8UC4, texture_->editPixels());
    // Size and type already match, so OpenCV writes into the texture's own memory instead of
    // allocating another buffer.
    cv::cvtColor(part, target, cv::COLOR_BGR2RGBA);
}

std::optional<CameraBackground::Prepared> CameraBackground::prepare(const cv::Mat& bgr, const CameraIntrinsics& k,
                                                                   cv::Rect crop) {
    if (bgr.empty() || bgr.type() != CV_8UC3 || k.distorted()) return std::nullopt;
    // A crop reaching past the picture is refused, not trimmed, because the pixels must match the
    // stored crop exactly.
    if (crop.empty() || (crop & cv::Rect(0, 0, bgr.cols, bgr.rows)) != crop) return std::nullopt;
    Prepared out;
    out.crop = crop;
    out.rgba = PixelBytes(static_cast<std::size_t>(crop.width) * static_cast<std::size_t>(crop.height) * 4);
    cv::Mat target(crop.height, crop.width, CV_8UC4, out.rgba.data());
    cv::cvtColor(bgr(crop), target, cv::COLOR_BGR2RGBA);
    return out;
}

std::optional<CameraBackground::Prepared> CameraBackground::prepare(const JpegPlanes& planes, const CameraIntrinsics& k,
                                                                   cv::Rect crop) {
    if (k.distorted() || crop.empty() || (crop & cv::Rect(0, 0, planes.cols(), planes.rows())) != crop)
        return std::nullopt;
    Prepared out;
    out.crop = crop;
    out.rgba = PixelBytes(static_cast<std::size_t>(crop.width) * static_cast<std::size_t>(crop.height) * 4);
    if (!planes.toRgba(crop, out.rgba.data())) return std::nullopt;
    return out;
}

bool CameraBackground::show(Prepared&& prepared) {
    // On a mismatch the pixels are not moved from, and the caller can convert the picture again.
    if (prepared.crop != crop_ || prepared.crop.empty()) return false;
    texture_->setPixels(prepared.crop.width, prepared.crop.height, std::move(prepared.rgba));
    return true;
}

CameraBackground::Fit CameraBackground::fit(glm::ivec2 screen, const CameraIntrinsics& k) {
    double aspect = screen.y > 0 ? static_cast<double>(screen.x) / screen.y : 1.0;
    // Half the view as tangents, as large as the picture allows about the
    // principal point with the screen's shape.
    double roomX = std::min(k.cx, k.width - k.cx) / k.fx, roomY = std::min(k.cy, k.height - k.cy) / k.fy;
    // For 1280 x 720, focal length 1000, centre (639.5, 359.5) and a 1080 x 1920 screen, the room
    // is 0.6395 by 0.3595; height limits, so ty = 0.3595, tx is about 0.202 and the field of view
    // about 39.5 degrees.
    double ty = std::min(roomY, roomX / aspect), tx = ty * aspect;
    Fit result;
    result.fieldOfView = static_cast<float>(2.0 * std::atan(ty) * 180.0 / 3.14159265358979323846);

    // The shown part in picture coordinates (edges of pixels: pixel i spans
    // i - 0.5 to i + 0.5), and the whole pixels that hold it.
    double x0 = k.cx - tx * k.fx + 0.5, x1 = k.cx + tx * k.fx + 0.5;
    double y0 = k.cy - ty * k.fy + 0.5, y1 = k.cy + ty * k.fy + 0.5;
    // In that example x runs from about 437.8 to 842.2, giving a crop 406 pixels wide from column
    // 437.
    cv::Rect crop(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), 0, 0);
    crop.width = static_cast<int>(std::ceil(x1)) - crop.x;
    crop.height = static_cast<int>(std::ceil(y1)) - crop.y;
    // Rounding outwards can step past the picture's edge.
    crop &= cv::Rect(0, 0, k.width, k.height);

    float d = kDistance, hx = static_cast<float>(tx) * d, hy = static_cast<float>(ty) * d;
    // The texture coordinates leave out the pixel fractions that rounding added, so the picture
    // does not shift against the content.
    float u0 = static_cast<float>((x0 - crop.x) / crop.width), u1 = static_cast<float>((x1 - crop.x) / crop.width);
    // Texture row 0 is the top row of the part shown.
    float vTop = static_cast<float>((y0 - crop.y) / crop.height), vBottom = static_cast<float>((y1 - crop.y) / crop.height);
    std::vector<glm::vec3> positions = {{-hx, -hy, d}, {hx, -hy, d}, {hx, hy, d}, {-hx, hy, d}};
    std::vector<glm::vec2> uvs = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
    // The version rises only when the geometry differs, so repeating fit() with the same input
    // leaves the mesh alone.
    if (positions != mesh_->positions || uvs != mesh_->uvs) {
        mesh_->positions = std::move(positions);
        mesh_->uvs = std::move(uvs);
        mesh_->indices = {0, 1, 2, 0, 2, 3};
        ++mesh_->version;
    }
    // Compare before storing, or a change would never be reported.
    result.cropChanged = crop != crop_;
    crop_ = crop;
    return result;
}

}  // namespace korva::ar
