// The editor on the AR emulator, headless GL at 540 x 960:
//   - a frame of the room with a 500-plank patch against the same frame
//     with the bare patch (goal: the planks add at most half);
//   - frames with 5 000 laid planks against 50 (goal: at most linear);
//   - a screenshot capture (the frame that draws into the target, reads it
//     back, encodes and writes the PNG) against a bare read-back of the
//     same size plus the PNG encode and the file write;
//   - the camera backend: its tracking step (detect, pose, smoothing) on
//     1280 x 720 pictures against plain detectMarkers + solvePnP on the same
//     pictures, and the editor frame on a 1280 x 720 camera video against
//     the same frame in the emulator.
#include <benchmark/benchmark.h>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/ProductPlacement.h"
#include "editor/ScreenshotHandler.h"
#include "editor/Screenshot_Skript.h"
#include "platform/ar/Emulator.h"
#include "platform/ar/camera/CameraEngine.h"
#include "platform/ar/camera/MarkerFloorRenderer.h"
#include "platform/ar/camera/MarkerTracker.h"
#include "platform/ar/camera/PoseFilter.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/RenderSystem.h"
#include "platform/input/Input.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/ui/Assets.h"
#include "platform/ui/UiSystem.h"
#include "scenes/EditorAr.h"
#include "scenes/EditorScene.h"
#include "shell/SettingsProvider.h"

using namespace korva;

namespace {

constexpr glm::ivec2 kScreen{540, 960};

struct Editor {
    Engine engine{ClockMode::Virtual, kScreen};
    Input input;
    UiSystem ui;
    Assets assets;
    ar::Emulator emulator;
    std::unique_ptr<RenderSystem> renderer;
    std::unique_ptr<DataFolder> files;
    std::string root;

    explicit Editor(int planks, ar::Engine* camera = nullptr) {
        Log::setSink(nullptr);
        root = (std::filesystem::temp_directory_path() / ("korva_ar_bench_" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(root);
        DataFolder::createFolder(root);
        files = std::make_unique<DataFolder>(root);
        engine.services().files = files.get();
        engine.services().assets = &assets;
        engine.services().ar = camera ? camera : static_cast<ar::Engine*>(&emulator);
        engine.setInput(&input);
        engine.addSystem(&input);
        engine.addSystem(&ui);
        RenderConfig config;
        config.size = kScreen;
        renderer = RenderSystem::create(config);
        if (!renderer) return;
        engine.addSystem(renderer.get());
        renderer->addOverlaySource(&ui);
        EditorAr::registerExtension();
        engine.registerScene(EditorScene::kName, EditorScene::build);
        engine.loadScene(EditorScene::kName);
        for (int i = 0; i < 70; ++i) engine.step();
        input.touchDown(0, glm::vec2(kScreen) * glm::vec2(0.5f, 0.55f));
        input.touchUp(0, glm::vec2(kScreen) * glm::vec2(0.5f, 0.55f));
        for (int i = 0; i < 3; ++i) engine.step();
        layPlanks(planks);
        for (int i = 0; i < 3; ++i) engine.step();
    }
    ~Editor() {
        // The scene goes first: its teardown still reaches the systems.
        engine.registerScene("Leer", [](Scene&) {});
        engine.loadScene("Leer");
        engine.step();
        if (renderer) {
            renderer->removeOverlaySource(&ui);
            engine.removeSystem(renderer.get());
        }
        engine.removeSystem(&ui);
        engine.removeSystem(&input);
        std::filesystem::remove_all(root);
    }

    // Clones of the plank template, laid out as the grid lays them (one
    // laminate cell a step), shown as laid planks.
    void layPlanks(int count) {
        Scene& scene = engine.scene();
        SceneObject* plane = scene.findWithTag("DefaultPlane");
        SceneObject* plank = scene.findWithTag("DefaultDiele");
        int side = 1;
        while (side * side < count) ++side;
        for (int i = 0; i < count; ++i) {
            int row = i / side - side / 2, col = i % side - side / 2;
            SceneObject* copy = scene.instantiate(*plank, plane);
            copy->setName(std::to_string(row) + "_" + std::to_string(col + 1));
            copy->transform().setLocalPosition({static_cast<float>(col + 1) * 0.386f, 0.0f, static_cast<float>(row) * 2.76f});
        }
        // Scaled so the whole patch is in view and covers about the same part
        // of the screen whatever its size (500 planks at a tenth): the frame
        // then grows by the planks' own cost, not by the pixels they fill.
        float scale = count > 0 ? 0.1f * std::sqrt(500.0f / static_cast<float>(count)) : 0.1f;
        plane->transform().setLocalScale(glm::vec3(scale));
    }
};

void BM_EditorFrame(benchmark::State& state) {
    Editor editor(static_cast<int>(state.range(0)));
    if (!editor.renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        editor.engine.step();
        editor.renderer->finish();
    }
    state.counters["objectsDrawn"] = editor.renderer->lastFrameStats().objectsDrawn;
}
BENCHMARK(BM_EditorFrame)->Arg(0)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// One capture: the button's frame, in which the camera draws into the target,
// the picture is read back, encoded and written. The controls come back
// after a second of frames; those frames are not timed, and the renderer
// finishes them before the clock runs again (a read-back waits for it), so
// the capture's read-back does not wait for their drawing as well.
void BM_ScreenshotCapture(benchmark::State& state) {
    Editor editor(0);
    if (!editor.renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    Screenshot_Skript* skript = editor.engine.scene().firstActiveComponent<Screenshot_Skript>();
    for (auto _ : state) {
        skript->makeScreenshot();
        editor.engine.step();
        state.PauseTiming();
        for (int i = 0; i < 62; ++i) editor.engine.step();
        benchmark::DoNotOptimize(editor.renderer->readScreen());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenshotCapture)->Unit(benchmark::kMillisecond);

// The same work without the capture machinery: a plain frame, then a
// read-back of the screen (an FBO of the same size), the same row flip,
// the PNG encode at the same level and the file write.
void BM_ScreenshotBaselineReadEncodeWrite(benchmark::State& state) {
    Editor editor(0);
    if (!editor.renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    std::string path = editor.root + "/baseline.png";
    for (auto _ : state) {
        editor.engine.step();
        auto pixels = editor.renderer->readScreen();
        DecodedImage image{pixels->width, pixels->height, PixelBytes(pixels->rgba.size())};
        const std::size_t row = static_cast<std::size_t>(pixels->width) * 4;
        for (int y = 0; y < pixels->height; ++y)
            std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * row,
                        pixels->rgba.data() + static_cast<std::size_t>(pixels->height - 1 - y) * row, row);
        auto png = encodePng(image, 1);
        DataFolder::writeFileAtomic(path, *png);
        benchmark::DoNotOptimize(png->data());
    }
}
BENCHMARK(BM_ScreenshotBaselineReadEncodeWrite)->Unit(benchmark::kMillisecond);

// Pictures as a 1280 x 720 camera takes them: the marker from 1 to 3 m,
// from several sides, each with its own noise. The camera looks at the
// marker in each, so it stays near the middle of the picture, as it does
// from one video picture to the next.
const std::vector<cv::Mat>& cameraPictures() {
    static const std::vector<cv::Mat> pictures = [] {
        ar::MarkerFloorRenderer renderer(0.20);
        ar::CameraIntrinsics k = ar::CameraIntrinsics::fromHorizontalFov(60.0, 1280, 720);
        std::vector<cv::Mat> out;
        for (int i = 0; i < 16; ++i) {
            double distance = 1.0 + 2.0 * (i % 8) / 7.0;
            ar::MarkerFloorRenderer::Options o;
            o.noiseSeed = static_cast<std::uint64_t>(i + 1);
            out.push_back(renderer.render(
                ar::MarkerFloorRenderer::lookingAtMarker(distance, 0.6 * distance, i * 23.0, (i % 3) * 4.0), k, o));
        }
        return out;
    }();
    return pictures;
}

const ar::CameraIntrinsics kCamera720 = ar::CameraIntrinsics::fromHorizontalFov(60.0, 1280, 720);

// What the backend does with each new picture: detect (sub-pixel corners),
// the square's pose, the smoothing.
void BM_CameraTrackingStep(benchmark::State& state) {
    const auto& pictures = cameraPictures();
    ar::MarkerTracker tracker(0.20);
    ar::PoseFilter filter;
    std::size_t i = 0;
    for (auto _ : state) {
        auto seen = tracker.track(pictures[i++ % pictures.size()], kCamera720);
        if (!seen) {
            state.SkipWithError("marker not found");
            return;
        }
        benchmark::DoNotOptimize(filter.filter(ar::MarkerTracker::cameraPoseOf(seen->rvec, seen->tvec)));
    }
}
BENCHMARK(BM_CameraTrackingStep)->Unit(benchmark::kMillisecond);

// The same with the search window forgotten before every picture: the
// whole picture is searched each time, as after a jump or a reset.
void BM_CameraTrackingStepFullSearch(benchmark::State& state) {
    const auto& pictures = cameraPictures();
    ar::MarkerTracker tracker(0.20);
    ar::PoseFilter filter;
    std::size_t i = 0;
    for (auto _ : state) {
        tracker.forget();
        auto seen = tracker.track(pictures[i++ % pictures.size()], kCamera720);
        if (!seen) {
            state.SkipWithError("marker not found");
            return;
        }
        benchmark::DoNotOptimize(filter.filter(ar::MarkerTracker::cameraPoseOf(seen->rvec, seen->tvec)));
    }
}
BENCHMARK(BM_CameraTrackingStepFullSearch)->Unit(benchmark::kMillisecond);

// Plain OpenCV on the same pictures: default detection, default solver.
void BM_CameraTrackingBare(benchmark::State& state) {
    const auto& pictures = cameraPictures();
    auto dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
    auto corners3 = ar::MarkerTracker::markerCorners(0.20);
    std::vector<cv::Point3f> object(corners3.begin(), corners3.end());
    cv::Matx33d K = ar::MarkerTracker::cameraMatrix(kCamera720);
    cv::Mat D = ar::MarkerTracker::distortion(kCamera720);
    std::size_t i = 0;
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    for (auto _ : state) {
        cv::aruco::detectMarkers(pictures[i++ % pictures.size()], dictionary, corners, ids);
        if (ids.empty()) {
            state.SkipWithError("marker not found");
            return;
        }
        cv::Vec3d rvec, tvec;
        cv::solvePnP(object, corners[0], K, D, rvec, tvec);
        benchmark::DoNotOptimize(tvec);
    }
}
BENCHMARK(BM_CameraTrackingBare)->Unit(benchmark::kMillisecond);

// A looping 1280 x 720 video of the floor with the marker, swaying a little:
// every app frame reads, tracks and uploads a new picture.
struct RemovedAtExit {
    std::string path;
    ~RemovedAtExit() { std::filesystem::remove(path); }
};

std::string cameraClip() {
    static const RemovedAtExit clip{[] {
        std::string p = (std::filesystem::temp_directory_path() / ("korva_ar_bench_" + std::to_string(::getpid()) +
                                                                   "_kamera.avi"))
                            .string();
        ar::MarkerFloorRenderer renderer(0.20);
        cv::VideoWriter writer(p, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, cv::Size(1280, 720));
        for (int i = 0; i < 60; ++i) {
            ar::MarkerFloorRenderer::Options o;
            o.noiseSeed = static_cast<std::uint64_t>(i + 1);
            double bearing = 8.0 * std::sin(i / 60.0 * 6.283);
            writer.write(renderer.render(ar::MarkerFloorRenderer::lookingAtMarker(1.8, 1.3, bearing, 0, {0, 0, 0.3}),
                                         kCamera720, o));
        }
        return p;
    }()};
    return clip.path;
}

void BM_EditorFrameCamera(benchmark::State& state) {
    ar::CameraConfig config;
    config.source = cameraClip();
    config.loop = true;
    ar::CameraEngine camera(config);
    if (auto error = camera.open()) {
        state.SkipWithError(error->c_str());
        return;
    }
    Editor editor(static_cast<int>(state.range(0)), &camera);
    if (!editor.renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        editor.engine.step();
        editor.renderer->finish();
    }
    state.counters["tracked"] = camera.trackingState().status == ar::TrackingStatus::Tracked;
}
BENCHMARK(BM_EditorFrameCamera)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
