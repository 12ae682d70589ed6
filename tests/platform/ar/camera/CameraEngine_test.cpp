#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CameraTestClip.h"
#include "platform/ar/PlaneFinder.h"
#include "platform/ar/camera/CameraEngine.h"
#include "platform/ar/camera/MarkerTracker.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/input/Input.h"
#include "platform/ui/Text.h"

namespace korva::ar {
namespace {

using test::ClipFrame;

// The camera backend in an engine of its own: one scene with the AR camera
// and a plane finder in automatic mode that records its hits by frame.
class CameraRun {
public:
    explicit CameraRun(CameraConfig config, glm::ivec2 screen = {1280, 720})
        : engine(ClockMode::Virtual, screen), camera(std::move(config)) {
        openError = camera.open();
        engine.services().ar = &camera;
        engine.setInput(&input);
        engine.addSystem(&input);
        engine.registerScene("AR", [this](Scene& s) {
            SceneObject* cameraObject = s.create("AR Camera");
            camera.adoptCamera(s, *cameraObject);
            SceneObject* finderObject = s.create("PlaneFinder");
            finder = finderObject->addComponent<PlaneFinder>();
            finder->hitTestMode = HitTestMode::Automatic;
            finder->onAutomaticHitTest.push_back([this](const auto&) { automaticFrames.push_back(frame); });
            finder->onInteractiveHitTest.push_back([this](const auto& hit) { taps.push_back(hit); });
        });
        camera.onStatusChanged(owner, [this](const TrackingState& s) { heard.push_back({frame, s}); });
        engine.loadScene("AR");
    }

    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ++frame;
            engine.step();
        }
    }
    Camera* arCamera() { return camera.cameraObject()->getComponent<Camera>(); }

    korva::Engine engine;
    Input input;
    CameraEngine camera;
    std::optional<std::string> openError;
    PlaneFinder* finder = nullptr;
    int frame = 0;  // frames stepped; frame n shows the clip's picture n
    std::shared_ptr<bool> owner = std::make_shared<bool>(true);
    std::vector<std::pair<int, TrackingState>> heard;
    std::vector<int> automaticFrames;
    std::vector<std::optional<HitTestResult>> taps;
};

constexpr TrackingState kInitialising{TrackingStatus::NoPose, StatusDetail::Initialising};
constexpr TrackingState kTracked{TrackingStatus::Tracked, StatusDetail::Normal};
constexpr TrackingState kExtended{TrackingStatus::ExtendedTracked, StatusDetail::Normal};
constexpr TrackingState kLost{TrackingStatus::Limited, StatusDetail::NotObserved};

// What plain OpenCV makes of the same picture: default detection, default
// pose solver. The yardstick the backend must not fall behind.
std::optional<CameraPose> barePose(const cv::Mat& picture, const CameraIntrinsics& k, double side) {
    auto dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    cv::aruco::detectMarkers(picture, dictionary, corners, ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != 0) continue;
        auto object = MarkerTracker::markerCorners(side);
        std::vector<cv::Point3f> points(object.begin(), object.end());
        cv::Vec3d rvec, tvec;
        cv::solvePnP(points, corners[i], MarkerTracker::cameraMatrix(k), MarkerTracker::distortion(k), rvec, tvec);
        return MarkerTracker::cameraPoseOf(rvec, tvec);
    }
    return std::nullopt;
}

// Where the marker's centre lies in a camera's picture (pixels from the top).
cv::Point2f markerCentreIn(const CameraPose& pose, const CameraIntrinsics& k) {
    cv::Vec3d rvec, tvec;
    MarkerTracker::markerInCamera(pose, rvec, tvec);
    std::vector<cv::Point3f> centre = {{0, 0, 0}};
    std::vector<cv::Point2f> pixel;
    cv::projectPoints(centre, rvec, tvec, MarkerTracker::cameraMatrix(k), MarkerTracker::distortion(k), pixel);
    return pixel[0];
}

struct Lens {
    const char* name;
    CameraIntrinsics k;
    bool calibrated;  // the run gets the calibration file; else it assumes the 60 degree default
};

Lens fovDefault() { return {"FovDefault", CameraIntrinsics::fromHorizontalFov(60.0, 1280, 720), false}; }

// A real lens is neither centred nor free of distortion.
Lens calibratedLens() {
    CameraIntrinsics k;
    k.width = 1280;
    k.height = 720;
    k.fx = 1010;
    k.fy = 1006;
    k.cx = 652.5;
    k.cy = 349.0;
    k.distortion = {-0.12, 0.06, 0.0008, -0.0006, 0.0};
    return {"Calibrated", k, true};
}

// As the calibration tool writes it.
std::string writeCalibration(const CameraIntrinsics& k) {
    std::string path = (test::testFolder() / "kamera.yml").string();
    cv::FileStorage fs(path, cv::FileStorage::WRITE);
    fs << "image_width" << k.width << "image_height" << k.height;
    fs << "camera_matrix" << cv::Mat(MarkerTracker::cameraMatrix(k));
    fs << "distortion_coefficients" << MarkerTracker::distortion(k);
    fs.release();
    return path;
}

class CameraAccuracy : public ::testing::TestWithParam<Lens> {};

// Held poses from 1 to 3 m, from all sides, camera heights and rolls as
// people hold a phone, the marker off the picture's centre where the lens
// bends most; each pose is held for a moment so the smoothing has settled.
TEST_P(CameraAccuracy, PoseWithinOnePointFivePercentAndOneDegreeAndNotBehindBareOpenCv) {
    const Lens lens = GetParam();
    struct Held {
        double distance, height, bearing, roll;
        glm::dvec3 target;
    };
    const std::vector<Held> poses = {
        {1.0, 0.6, 0, 0, {0, 0, 0}},          {1.3, 0.9, 35, 6, {0.15, 0, 0.1}},
        {1.6, 1.1, -50, -4, {-0.2, 0, 0.15}}, {2.0, 1.3, 120, 3, {0.1, 0, -0.2}},
        {2.4, 1.5, -160, -8, {0.3, 0, 0.0}},  {2.7, 1.6, 80, 0, {0, 0, 0.3}},
        {3.0, 1.7, -20, 5, {-0.3, 0, -0.1}},
    };
    constexpr int kHold = 15;
    std::vector<ClipFrame> frames;
    for (const Held& h : poses)
        for (int i = 0; i < kHold; ++i)
            frames.push_back({MarkerFloorRenderer::lookingAtMarker(h.distance, h.height, h.bearing, h.roll, h.target)});
    std::string clip = test::writeClip("genau.avi", frames, lens.k);
    std::vector<cv::Mat> decoded = test::readClip(clip);
    ASSERT_EQ(decoded.size(), frames.size());

    CameraConfig config;
    config.source = clip;
    if (lens.calibrated) config.calibrationFile = writeCalibration(lens.k);
    CameraRun run(config);
    ASSERT_FALSE(run.openError) << *run.openError;
    for (std::size_t p = 0; p < poses.size(); ++p) {
        run.step(kHold);
        SCOPED_TRACE(std::string(lens.name) + ", " + std::to_string(poses[p].distance) + " m");
        const CameraPose& truth = frames[p * kHold + kHold - 1].pose;
        auto pose = run.camera.pose();
        ASSERT_TRUE(pose);
        ASSERT_TRUE(run.camera.markerSeen());
        double toMarker = glm::length(truth.position - poses[p].target);
        double distance = glm::length(truth.position), gotDistance = glm::length(pose->position);
        EXPECT_LE(std::abs(pose->position.y - truth.position.y), 0.015 * toMarker) << "height";
        EXPECT_LE(std::abs(gotDistance - distance), 0.015 * toMarker) << "distance";
        EXPECT_LE(test::viewAngleDegrees(pose->rotation, truth.rotation), 1.0) << "direction";

        auto bare = barePose(decoded[p * kHold + kHold - 1], lens.k, 0.20);
        ASSERT_TRUE(bare) << "plain OpenCV finds the marker too";
        double ours = glm::length(pose->position - truth.position), theirs = glm::length(bare->position - truth.position);
        EXPECT_LE(ours, theirs + 0.005) << "ours " << ours << " m, plain OpenCV " << theirs << " m";
        // The engine's camera shows what the lens sees: the marker's centre
        // lands where the picture has it.
        if (!lens.calibrated) {
            cv::Point2f centre = markerCentreIn(truth, lens.k);
            auto screen = run.arCamera()->worldToScreenPoint(glm::vec3(0.0f), run.engine.screenSize());
            ASSERT_TRUE(screen);
            EXPECT_NEAR(screen->x, centre.x, 2.0);
            EXPECT_NEAR(screen->y, 720.0 - centre.y, 2.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lenses, CameraAccuracy, ::testing::Values(fovDefault(), calibratedLens()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CameraTracking, StatesAsTheMarkerLeavesAndComesBack) {
    Lens lens = fovDefault();
    CameraPose still = MarkerFloorRenderer::lookingAtMarker(1.5, 1.0, 10);
    std::vector<ClipFrame> frames;
    for (int i = 0; i < 20; ++i) frames.push_back({still, true});
    for (int i = 0; i < 100; ++i) frames.push_back({still, false});
    for (int i = 0; i < 10; ++i) frames.push_back({still, true});
    CameraConfig config;
    config.source = test::writeClip("weg.avi", frames, lens.k);
    CameraRun run(config);

    ASSERT_EQ(run.heard.size(), 1u);  // the state before any picture
    run.step(20);
    ASSERT_EQ(run.heard.size(), 3u);
    EXPECT_EQ(run.heard[1], (std::pair<int, TrackingState>{1, kInitialising}));
    EXPECT_EQ(run.heard[2], (std::pair<int, TrackingState>{1, kTracked}));
    auto held = run.camera.pose();
    ASSERT_TRUE(held);

    run.step(100);
    ASSERT_EQ(run.heard.size(), 5u);
    EXPECT_EQ(run.heard[3].second, kExtended);
    EXPECT_EQ(run.heard[3].first, 21);
    EXPECT_EQ(run.heard[4].second, kLost);
    // One second of app time (60 frames) after the last sighting.
    EXPECT_NEAR(run.heard[4].first - run.heard[3].first, 60, 1);
    EXPECT_EQ(run.camera.pose()->position, held->position) << "the last pose is held while the marker is away";

    // Automatic hits while tracked or extended, none once lost; a tap then
    // meets no floor either.
    auto hitIn = [&](int from, int to) {
        return std::count_if(run.automaticFrames.begin(), run.automaticFrames.end(),
                             [&](int f) { return f >= from && f <= to; });
    };
    EXPECT_EQ(hitIn(1, 20), 20);
    EXPECT_EQ(hitIn(21, run.heard[4].first - 1), run.heard[4].first - 21);
    EXPECT_EQ(hitIn(run.heard[4].first, 120), 0);
    run.finder->performHitTest({640, 200});
    EXPECT_TRUE(run.taps.empty());

    run.step(1);
    ASSERT_EQ(run.heard.size(), 6u);
    EXPECT_EQ(run.heard[5], (std::pair<int, TrackingState>{121, kTracked}));
    run.finder->performHitTest({640, 200});
    ASSERT_EQ(run.taps.size(), 1u);
    EXPECT_NEAR(run.taps[0]->position.y, 0.0f, 1e-6f);
}

// A photo: the same picture every frame. A tap on the marker places on the
// marker; a reset forgets the pose and the anchors, and the same photo
// finds the floor again.
TEST(CameraTracking, StillPhotoPlacesAtTheTapAndResetStartsAgain) {
    CameraIntrinsics k = CameraIntrinsics::fromHorizontalFov(60.0, 1280, 720);
    MarkerFloorRenderer renderer(0.20);
    CameraPose truth = MarkerFloorRenderer::lookingAtMarker(1.8, 1.2, -25, 0, {0.3, 0, 0.4});
    std::string photo = (test::testFolder() / "boden.png").string();
    ASSERT_TRUE(cv::imwrite(photo, renderer.render(truth, k)));
    CameraConfig config;
    config.source = photo;
    CameraRun run(config);
    run.step(3);
    ASSERT_EQ(run.camera.trackingState(), kTracked);
    cv::Point2f centre = markerCentreIn(truth, k);
    run.finder->performHitTest({centre.x, 720.0f - centre.y});
    ASSERT_EQ(run.taps.size(), 1u);
    ASSERT_TRUE(run.taps[0]);
    EXPECT_LT(glm::length(run.taps[0]->position), 0.01f) << "the tap on the marker hits the marker's centre";
    // Another floor point: 0.3 m along x and 0.4 m along z from the marker.
    auto screen = run.arCamera()->worldToScreenPoint({0.3f, 0.0f, 0.4f}, run.engine.screenSize());
    ASSERT_TRUE(screen);
    std::vector<cv::Point3f> floorPoint = {{0.3f, 0.4f, 0.0f}};  // in the marker's frame
    std::vector<cv::Point2f> pixel;
    cv::Vec3d rvec, tvec;
    MarkerTracker::markerInCamera(truth, rvec, tvec);
    cv::projectPoints(floorPoint, rvec, tvec, MarkerTracker::cameraMatrix(k), MarkerTracker::distortion(k), pixel);
    EXPECT_NEAR(screen->x, pixel[0].x, 2.0);
    EXPECT_NEAR(screen->y, 720.0 - pixel[0].y, 2.0);

    AnchorId anchor = run.camera.createAnchor(*run.taps[0]);
    ASSERT_TRUE(run.camera.anchorPose(anchor));
    run.camera.resetDeviceTracking();
    EXPECT_EQ(run.camera.trackingState(), kInitialising);
    EXPECT_FALSE(run.camera.anchorPose(anchor));
    EXPECT_FALSE(run.camera.pose());
    run.step(1);
    EXPECT_EQ(run.camera.trackingState(), kTracked);
}

// A still camera shows a still floor; a moving one is followed closely.
TEST(CameraSmoothing, StillCameraStaysStillAndMovingCameraLagsAtMostTwoFrames) {
    Lens lens = fovDefault();
    CameraPose still = MarkerFloorRenderer::lookingAtMarker(1.5, 1.0, 20, 3);
    std::vector<ClipFrame> frames(80, ClipFrame{still});
    // Then a walk to the right at 1 cm a picture, turning 0.4 degrees a
    // picture to the left to keep the marker in view.
    constexpr int kWalk = 40;
    constexpr double kStep = 0.01, kTurn = -0.4;
    for (int i = 1; i <= kWalk; ++i) {
        CameraPose p = still;
        glm::dvec3 right = still.rotation * glm::dvec3(1, 0, 0);
        p.position += right * (kStep * i);
        p.rotation = glm::angleAxis(glm::radians(kTurn * i), glm::dvec3(0, 1, 0)) * still.rotation;
        frames.push_back({p});
    }
    CameraConfig config;
    // A dim room: the sensor noise of a webcam turned up.
    config.source = test::writeClip("ruhig.avi", frames, lens.k, 8.0);
    CameraRun run(config);

    run.step(20);  // settling
    double worstMove = 0, worstTurn = 0, rawMove = 0, rawTurn = 0;
    auto first = *run.camera.pose();
    for (int i = 20; i < 80; ++i) {
        run.step();
        auto pose = *run.camera.pose();
        worstMove = std::max(worstMove, glm::length(pose.position - first.position));
        worstTurn = std::max(worstTurn, test::viewAngleDegrees(pose.rotation, first.rotation));
        rawMove = std::max(rawMove, glm::length(run.camera.measuredPose()->position - first.position));
        rawTurn = std::max(rawTurn, test::viewAngleDegrees(run.camera.measuredPose()->rotation, first.rotation));
    }
    EXPECT_LT(worstMove, 0.002) << "unsmoothed the camera moved " << rawMove << " m";
    // The synthetic corners are cleaner than a webcam's; the smoothing must
    // still take out most of what noise there is.
    EXPECT_LT(worstMove, 0.6 * rawMove);
    EXPECT_LT(worstTurn, 0.6 * rawTurn);
    EXPECT_LT(worstTurn, 0.2);

    run.step(10);  // under way
    for (int i = 90; i < 80 + kWalk; ++i) {
        run.step();
        const CameraPose& truth = frames[static_cast<std::size_t>(i)].pose;
        auto pose = *run.camera.pose();
        glm::dvec3 right = still.rotation * glm::dvec3(1, 0, 0);
        double behind = glm::dot(truth.position - pose.position, right);
        EXPECT_LE(behind, 2 * kStep) << "picture " << i;

        EXPECT_LE(test::viewAngleDegrees(pose.rotation, truth.rotation), 2 * std::abs(kTurn)) << "picture " << i;
    }
}

// Motion-JPEG pictures are decoded by the backend itself, any other codec by
// FFmpeg: both play to the end, hold it or loop, picture for picture.
TEST(CameraTracking, VideoEndHoldsTheLastPictureUnlessItLoops) {
    Lens lens = fovDefault();
    CameraPose still = MarkerFloorRenderer::lookingAtMarker(1.5, 1.0, 0);
    std::vector<ClipFrame> frames = {{still, true}, {still, true}, {still, false}, {still, false}};
    const std::pair<const char*, int> codecs[] = {{"kurz.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G')},
                                                  {"kurz-ffv1.avi", cv::VideoWriter::fourcc('F', 'F', 'V', '1')}};
    for (const auto& [name, fourcc] : codecs) {
        std::string clip = test::writeClip(name, frames, lens.k, 2.0, fourcc);
        for (bool loop : {false, true}) {
            SCOPED_TRACE(std::string(name) + (loop ? " looping" : " once"));
            CameraConfig config;
            config.source = clip;
            config.loop = loop;
            CameraRun run(config);
            ASSERT_FALSE(run.openError) << *run.openError;
            run.step(4 + 70);  // the clip, then more than a second
            EXPECT_EQ(run.camera.trackingState(), loop ? kTracked : kLost);
            EXPECT_EQ(run.camera.markerSeen(), loop && (run.frame - 1) % 4 < 2);
        }
    }
}

// A source that gives nothing is a message on screen, never a crash.
TEST(CameraTracking, UnusableSourcesReportTheCameraUnavailable) {
    auto dir = test::testFolder();
    std::ofstream(dir / "kaputt.avi") << "not a video at all";
    std::ofstream(dir / "kaputt.png") << "\x89PNG\r\n\x1a\n but nothing more";
    std::ofstream(dir / "kamera.yml") << "%YAML:1.0\nimage_width: 1280\n";
    struct Case {
        std::string source, calibration;
    };
    const std::vector<Case> cases = {
        {(dir / "fehlt.mp4").string(), ""},
        {(dir / "kaputt.avi").string(), ""},
        {(dir / "kaputt.png").string(), ""},
        {"/dev/video97", ""},
        {(dir / "kaputt.png").string(), (dir / "kamera.yml").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " " + c.calibration);
        CameraConfig config;
        config.source = c.source;
        if (!c.calibration.empty()) config.calibrationFile = c.calibration;
        CameraRun run(config);
        EXPECT_TRUE(run.openError);
        std::vector<InitError> told;
        run.camera.onInitialised(run.owner, [&](InitError e) { told.push_back(e); });
        run.step(5);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], InitError::CameraUnavailable);
        EXPECT_EQ(run.camera.trackingState().status, TrackingStatus::NoPose);
        EXPECT_TRUE(run.automaticFrames.empty());
        SceneObject* notice = run.engine.scene().find(CameraEngine::kNoticeName);
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->activeInHierarchy());
        SceneObject* label = run.engine.scene().find("Kamerahinweis Text");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->getComponent<Text>()->text(), "Kamera nicht verfügbar");
    }
}

// OpenCV runs its calls on the calling thread only while a camera engine is
// open (its pool would take the rasteriser's cores), and the process gets
// its own thread count back when the last engine goes, also after two
// engines overlapped.
TEST(CameraThreads, OpenCvRunsOnTheCallingThreadOnlyWhileAnEngineIsOpen) {
    const std::string photo = (test::testFolder() / "grau.png").string();
    ASSERT_TRUE(cv::imwrite(photo, cv::Mat(72, 128, CV_8UC3, cv::Scalar(128, 128, 128))));
    cv::setNumThreads(4);
    {
        CameraConfig config;
        config.source = photo;
        auto first = std::make_unique<CameraEngine>(config);
        EXPECT_EQ(cv::getNumThreads(), 4);  // nothing until it opens
        EXPECT_FALSE(first->open());
        EXPECT_EQ(cv::getNumThreads(), 1);
        CameraEngine second(config);
        EXPECT_FALSE(second.open());
        first.reset();
        EXPECT_EQ(cv::getNumThreads(), 1) << "the engine still open lost its setting";
    }
    EXPECT_EQ(cv::getNumThreads(), 4);
    cv::setNumThreads(-1);
}

TEST(CameraIntrinsicsFile, ReadsTheCalibrationAndScalesItToThePictureSize) {
    Lens lens = calibratedLens();
    auto loaded = CameraIntrinsics::load(writeCalibration(lens.k));
    ASSERT_TRUE(std::holds_alternative<CameraIntrinsics>(loaded)) << std::get<std::string>(loaded);
    CameraIntrinsics k = std::get<CameraIntrinsics>(loaded);
    EXPECT_DOUBLE_EQ(k.fx, 1010);
    EXPECT_DOUBLE_EQ(k.cy, 349);
    ASSERT_EQ(k.distortion.size(), 5u);
    EXPECT_DOUBLE_EQ(k.distortion[0], -0.12);
    CameraIntrinsics half = k.scaledTo(640, 360);
    EXPECT_DOUBLE_EQ(half.fx, 505);
    EXPECT_DOUBLE_EQ(half.cx, 326.25);
    EXPECT_DOUBLE_EQ(half.distortion[0], -0.12) << "distortion is in normalised units";
    EXPECT_NEAR(CameraIntrinsics::fromHorizontalFov(60, 1280, 720).horizontalFovDegrees(), 60.0, 1e-9);
}

}  // namespace
}  // namespace korva::ar
