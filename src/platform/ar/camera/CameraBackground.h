#pragma once
#include <optional>

#include <opencv2/core.hpp>

#include "CameraIntrinsics.h"
#include "JpegPlanes.h"
#include "platform/engine/Ref.h"
#include "platform/gfx/Material.h"
#include "platform/gfx/Mesh.h"

namespace korva {
class SceneObject;
}

namespace korva::ar {

// The camera picture behind all content: a quad below the AR camera that
// fills its view, drawn in the background queue (so screenshots and photos
// hold it, the controls are drawn over it), textured with one reused texture
// the newest picture is written into once a frame.
//
// The screen shows the part of the picture around the principal point that
// fits its shape (cropped, never stretched), so the camera's field of view
// is that of the part shown. Only that part goes into the texture: a
// landscape camera on a portrait phone screen uploads a third of its pixels.
class CameraBackground {
public:
    static constexpr const char* kObjectName = "Kamerabild";
    static constexpr float kDistance = 100.0f;  // metres in front of the camera, behind any content

    // Adds the quad below the camera object of a new scene.
    void attach(SceneObject& cameraObject);
    // Fits the quad and the picture's crop to the screen, before show(); the
    // vertical field of view in degrees that the camera must use.
    struct Fit {
        float fieldOfView = 60.0f;
        bool cropChanged = false;  // a picture shown before must be shown again
    };
    Fit fit(glm::ivec2 screen, const CameraIntrinsics& k);
    // Writes the shown part of a BGR picture into the texture (undistorted
    // first when the lens distorts), once per new picture.
    void show(const cv::Mat& bgr, const CameraIntrinsics& k);

    // The texture's pixels of a picture made off the main thread: the
    // colour conversion of the shown part is a full pass over a third of a
    // 1280 x 720 picture, and on the frame's thread it held back every
    // triangle the rasteriser waits for. Only for a lens without
    // distortion (the undistortion maps belong to the main thread).
    struct Prepared {
        cv::Rect crop;
        PixelBytes rgba;  // top-down, crop.width x crop.height
    };
    // Safe on any thread: touches nothing of this object.
    static std::optional<Prepared> prepare(const cv::Mat& bgr, const CameraIntrinsics& k, cv::Rect crop);
    // The same from a JPEG's planes: only the part shown is turned into
    // colours, straight into the texture's.
    static std::optional<Prepared> prepare(const JpegPlanes& planes, const CameraIntrinsics& k, cv::Rect crop);
    // The part shown now, as fit() cut it.
    cv::Rect crop() const { return crop_; }
    // Takes prepared pixels into the texture; false (nothing taken) if they
    // were cut for another crop than the one shown now.
    bool show(Prepared&& prepared);

    const TexturePtr& texture() const { return texture_; }

private:
    void prepareUndistortion(const CameraIntrinsics& k, cv::Size size);

    Ref<SceneObject> quad_;
    MeshPtr mesh_ = std::make_shared<Mesh>();
    MaterialPtr material_;
    TexturePtr texture_ = std::make_shared<Texture>();
    cv::Mat mapA_, mapB_, undistorted_;
    cv::Size mapSize_;
    cv::Rect crop_;
};

}  // namespace korva::ar
