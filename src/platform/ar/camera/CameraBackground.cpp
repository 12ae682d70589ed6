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
    if (!material_) {
        material_ = Material::create("Kamerabild", glm::vec4(1.0f), Shading::Unlit);
        material_->renderQueue = Material::kBackgroundQueue;
        texture_->streamed = true;
        material_->mainTexture = texture_;
    }
    renderer->mesh = mesh_;
    renderer->material = material_;
    quad_.reset(quad);
    fittedScreen_ = glm::ivec2(0);
}

void CameraBackground::prepareUndistortion(const CameraIntrinsics& k, cv::Size size) {
    if (mapSize_ == size && !mapA_.empty()) return;
    cv::Mat K(MarkerTracker::cameraMatrix(k));
    cv::initUndistortRectifyMap(K, MarkerTracker::distortion(k), cv::Mat(), K, size, CV_16SC2, mapA_, mapB_);
    mapSize_ = size;
}

void CameraBackground::show(const cv::Mat& bgr, const CameraIntrinsics& k) {
    if (bgr.empty() || bgr.type() != CV_8UC3) return;
    const cv::Mat* picture = &bgr;
    if (k.distorted()) {
        // Content is drawn through a pinhole camera; the picture behind it
        // must be one too, or the floor under the planks bends away from them.
        prepareUndistortion(k, bgr.size());
        cv::remap(bgr, undistorted_, mapA_, mapB_, cv::INTER_LINEAR);
        picture = &undistorted_;
    }
    if (texture_->width() != picture->cols || texture_->height() != picture->rows) {
        PixelBytes px(static_cast<std::size_t>(picture->cols) * static_cast<std::size_t>(picture->rows) * 4);
        texture_->setPixels(picture->cols, picture->rows, std::move(px));
        fittedScreen_ = glm::ivec2(0);
    }
    // Rows stay top-down; the quad's texture coordinates turn them upright.
    cv::Mat target(picture->rows, picture->cols, CV_8UC4, texture_->editPixels());
    cv::cvtColor(*picture, target, cv::COLOR_BGR2RGBA);
}

float CameraBackground::fit(glm::ivec2 screen, const CameraIntrinsics& k) {
    double aspect = screen.y > 0 ? static_cast<double>(screen.x) / screen.y : 1.0;
    // Half the view as tangents, as large as the picture allows about the
    // principal point with the screen's shape.
    double roomX = std::min(k.cx, k.width - k.cx) / k.fx, roomY = std::min(k.cy, k.height - k.cy) / k.fy;
    double ty = std::min(roomY, roomX / aspect), tx = ty * aspect;
    float fov = static_cast<float>(2.0 * std::atan(ty) * 180.0 / 3.14159265358979323846);
    if (screen == fittedScreen_) return fov;
    fittedScreen_ = screen;

    float d = kDistance, hx = static_cast<float>(tx) * d, hy = static_cast<float>(ty) * d;
    float u0 = static_cast<float>((k.cx - tx * k.fx) / k.width), u1 = static_cast<float>((k.cx + tx * k.fx) / k.width);
    // Texture row 0 is the picture's top row.
    float vBottom = static_cast<float>((k.cy + ty * k.fy) / k.height);
    float vTop = static_cast<float>((k.cy - ty * k.fy) / k.height);
    mesh_->positions = {{-hx, -hy, d}, {hx, -hy, d}, {hx, hy, d}, {-hx, hy, d}};
    mesh_->uvs = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
    mesh_->indices = {0, 1, 2, 0, 2, 3};
    ++mesh_->version;
    return fov;
}

}  // namespace korva::ar
