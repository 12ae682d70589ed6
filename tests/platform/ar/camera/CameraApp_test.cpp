/*
 * Runs the whole app headless on a camera source from a file and checks the AR editor through
 * scenario scripts. One test renders a photo from a known camera pose, computes where the marker
 * must appear on screen, taps there and checks where the patch lands; the other names a file that
 * does not exist and checks the notice. Both read a script's result from the outcome's exit code
 * and failures.
 */
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CameraTestClip.h"
#include "app/App.h"
#include "platform/ar/Engine.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"

namespace korva {
namespace {

AppOptions editorOn(const std::string& camera, const std::filesystem::path& dir) {
    AppOptions options;
    options.mode = RunMode::Headless;
    options.dataDir = dir / "data";
    // The same 9:16 shape as the 720 x 1280 photo, so nothing of it is cropped.
    options.size = glm::ivec2{540, 960};
    options.startScene = "04_EditorScene";
    options.renderer = RendererKind::Null;
    options.camera = camera;
    return options;
}

// The whole editor on a photo of a floor with the marker: the floor is
// found, and a tap on the marker puts the patch onto the marker.
TEST(CameraInTheEditor, TapOnThePhotoPlacesThePatchWhereTheMarkerLies) {
    auto dir = ar::test::testFolder();
    ar::CameraIntrinsics k = ar::CameraIntrinsics::fromHorizontalFov(45.0, 720, 1280);
    // The view aims beside the marker, so a patch simply placed at the picture's centre would fail
    // the test.
    ar::CameraPose truth = ar::MarkerFloorRenderer::lookingAtMarker(1.8, 1.3, 15, 0, {0.1, 0, 0.3});
    std::string photo = (dir / "boden.jpg").string();
    ASSERT_TRUE(cv::imwrite(photo, ar::MarkerFloorRenderer(0.20).render(truth, k)));

    AppOptions options = editorOn(photo, dir);
    // Must equal the angle the photo was rendered with: the pose is computed from it, and another
    // would put the floor at the wrong distance.
    options.cameraFov = 45.0;
    App app(options);
    auto error = app.start();
    ASSERT_FALSE(error) << *error;
    ScenarioRunner runner = app.makeRunner();
    auto outcome = runner.run("until log \"PlaneManager.OnTargetStatusChanged(TRACKED, NORMAL)\" timeout 20\nframes 2\n");
    ASSERT_EQ(outcome.exitCode(), 0) << (outcome.failures.empty() ? "" : outcome.failures[0]);

    // The screen (540 x 960) shows the whole photo (720 x 1280): where the
    // marker's centre is in the photo, scaled, is where the tap goes.
    cv::Vec3d rvec, tvec;
    ar::MarkerTracker::markerInCamera(truth, rvec, tvec);
    std::vector<cv::Point3f> centre = {{0, 0, 0}};
    std::vector<cv::Point2f> pixel;
    cv::projectPoints(centre, rvec, tvec, ar::MarkerTracker::cameraMatrix(k), ar::MarkerTracker::distortion(k), pixel);
    // Both sides scale by 540 / 720 = 960 / 1280 = 0.75, and y is flipped because the picture
    // counts from the top and the screen from the bottom: pixel (400, 800) becomes (300, 360).
    glm::vec2 tap{pixel[0].x * 0.75f, 960.0f - pixel[0].y * 0.75f};
    Camera* camera = app.engine().services().ar->cameraObject()->getComponent<Camera>();
    // The marker's centre is the world origin, so its drawn place must match the photo's.
    auto drawn = camera->worldToScreenPoint(glm::vec3(0.0f), app.engine().screenSize());
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(drawn->x, tap.x, 1.5);
    EXPECT_NEAR(drawn->y, tap.y, 1.5);

    outcome = runner.run("tap " + std::to_string(static_cast<int>(tap.x)) + " " + std::to_string(static_cast<int>(tap.y)) +
                         "\nframes 3\nexpect log \"HIER KLICK\"\nexpect text Instructions \"PLACE\"\n");
    ASSERT_EQ(outcome.exitCode(), 0) << (outcome.failures.empty() ? "" : outcome.failures[0]);
    SceneObject* patch = app.engine().scene().findWithTag("DefaultPlane");
    ASSERT_TRUE(patch);
    glm::vec3 at = patch->transform().position();
    EXPECT_LT(glm::length(glm::vec2(at.x, at.z)), 0.015f) << "the patch lies on the marker, not beside it";
    EXPECT_NEAR(at.y, 0.0f, 1e-4f);
}

// No camera: the editor says so and the way back to the menu still works.
TEST(CameraInTheEditor, MissingCameraShowsTheNoticeAndTheMenusStillWork) {
    auto dir = ar::test::testFolder();
    App app(editorOn((dir / "gibt-es-nicht.avi").string(), dir));
    auto error = app.start();
    ASSERT_FALSE(error) << "a missing camera does not stop the app: " << *error;
    ScenarioRunner runner = app.makeRunner();
    // The tap hits the middle of the 540 x 960 screen; with no floor found, Instructions must
    // still read DEFAULT.
    auto outcome = runner.run(
        "frames 5\n"
        "expect log \"PlaneManager: AR-Engine nicht gestartet: CAMERA_UNAVAILABLE\"\n"
        "expect text \"Kamerahinweis Text\" \"Kamera nicht verfügbar\"\n"
        "tap 270 480\n"
        "frames 3\n"
        "expect text Instructions \"DEFAULT\"\n"
        "press Zurück\n"
        "until scene 03_Home timeout 10\n");
    EXPECT_EQ(outcome.exitCode(), 0) << (outcome.failures.empty() ? "" : outcome.failures[0]);
}

}  // namespace
}  // namespace korva
