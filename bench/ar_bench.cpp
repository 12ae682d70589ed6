// The editor on the AR emulator, headless GL at 540 x 960:
//   - a frame of the room with a 500-plank patch against the same frame
//     with the bare patch (goal: the planks add at most half);
//   - frames with 5 000 laid planks against 50, every plank at the same
//     size on screen (goal: at most linear);
//   - the frame of a photo against the median frame around it (goal: at
//     most twice), and the photo's PNG with one row filter against all;
//   - the frame at 1080 x 1920 on 2 and on 15 rasteriser threads;
//   - the camera backend: its tracking step (detect, pose, smoothing) on
//     1280 x 720 pictures against plain detectMarkers + solvePnP on the same
//     pictures, and the editor frame on a 1280 x 720 camera video against
//     the same frame in the emulator.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    glm::ivec2 screen;
    Engine engine;
    Input input;
    UiSystem ui;
    Assets assets;
    ar::Emulator emulator;
    std::unique_ptr<RenderSystem> renderer;
    std::unique_ptr<DataFolder> files;
    std::string root;

    // `camera`: an AR engine in place of the emulator. `planeScale`: the
    // patch's scale; by default one that keeps the whole patch in view at
    // about the same part of the screen.
    explicit Editor(int planks, ar::Engine* camera = nullptr, glm::ivec2 size = kScreen,
                    std::optional<float> planeScale = std::nullopt)
        : screen(size), engine(ClockMode::Virtual, size) {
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
        config.size = screen;
        renderer = RenderSystem::create(config);
        if (!renderer) return;
        engine.addSystem(renderer.get());
        renderer->addOverlaySource(&ui);
        EditorAr::registerExtension();
        engine.registerScene(EditorScene::kName, EditorScene::build);
        engine.loadScene(EditorScene::kName);
        for (int i = 0; i < 70; ++i) engine.step();
        input.touchDown(0, glm::vec2(screen) * glm::vec2(0.5f, 0.55f));
        input.touchUp(0, glm::vec2(screen) * glm::vec2(0.5f, 0.55f));
        for (int i = 0; i < 3; ++i) engine.step();
        layPlanks(planks, planeScale);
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
    void layPlanks(int count, std::optional<float> planeScale) {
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
        plane->transform().setLocalScale(glm::vec3(planeScale.value_or(scale)));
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
BENCHMARK(BM_EditorFrame)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

// Frames of 50 and of 5 000 laid planks at one and the same scale, the one
// at which all 5 000 are in view: every plank spans the same pixels in both,
// so the ratio is what the 4 950 more planks cost (linear: 100). The
// benchmark thread's CPU time per frame over the planks gives the per-plank
// set-up cost (bench/report.py prints it under the table).
constexpr float kSameSizeScale = 0.0316f;

void BM_EditorFrameSameSize(benchmark::State& state) {
    Editor editor(static_cast<int>(state.range(0)), nullptr, kScreen, kSameSizeScale);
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
BENCHMARK(BM_EditorFrameSameSize)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

// The frame of a photo: the button's frame, in which the camera draws into
// the target and the picture is read back (encoding and writing go on on the
// photo's worker). The second of frames until the controls come back, and
// the wait for the file, are not timed.
void BM_PhotoFrame(benchmark::State& state) {
    Editor editor(500);
    if (!editor.renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    Screenshot_Skript* skript = editor.engine.scene().firstActiveComponent<Screenshot_Skript>();
    ScreenshotHandler* handler = ScreenshotHandler::instance.get();
    for (auto _ : state) {
        skript->makeScreenshot();
        editor.engine.step();
        editor.renderer->finish();
        state.PauseTiming();
        for (int i = 0; i < 62 || (handler && handler->saving()); ++i) editor.engine.step();
        editor.renderer->finish();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PhotoFrame)->Unit(benchmark::kMillisecond);

// The median of 63 ordinary frames of the same editor, the frames a photo
// sits among.
void BM_PhotoFrameBaselineMedianFrame(benchmark::State& state) {
    Editor editor(500);
    if (!editor.renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    std::vector<double> frames(63);
    for (auto _ : state) {
        for (double& f : frames) {
            auto start = std::chrono::steady_clock::now();
            editor.engine.step();
            editor.renderer->finish();
            f = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        std::nth_element(frames.begin(), frames.begin() + 31, frames.end());
        state.SetIterationTime(frames[31]);
    }
}
BENCHMARK(BM_PhotoFrameBaselineMedianFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The photo's PNG: one row filter (Up) against trying every filter on every
// row, on the editor's picture at the app's screen size. The file size is
// the figure (goal: within 10 %); the time is reported beside it.
PixelBuffer editorPicture() {
    static const PixelBuffer picture = [] {
        Editor editor(500, nullptr, {1080, 1920});
        std::optional<PixelBuffer> p = editor.renderer ? editor.renderer->readScreen() : std::nullopt;
        return p ? std::move(*p) : PixelBuffer{};
    }();
    return picture;
}

void encodePhoto(benchmark::State& state, PngFilter filter) {
    PixelBuffer picture = editorPicture();
    if (picture.rgba.empty()) {
        state.SkipWithError("no headless GL");
        return;
    }
    DecodedImage image{picture.width, picture.height, picture.rgba};
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto png = encodePng(image, 1, filter);
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_KiB"] = static_cast<double>(bytes) / 1024.0;
}
void BM_PhotoPngOneFilter(benchmark::State& state) { encodePhoto(state, PngFilter::Up); }
void BM_PhotoPngAdaptive(benchmark::State& state) { encodePhoto(state, PngFilter::Adaptive); }
BENCHMARK(BM_PhotoPngOneFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoPngAdaptive)->Unit(benchmark::kMillisecond);

// The editor frame at the app's own 1080 x 1920 on 2 rasteriser threads and
// on 15. The rasteriser takes its thread count when its first context is
// made, so each figure comes from a fresh run of this program in the frame
// child's role (see main), which prints the median of 60 frames.
constexpr const char* kFrameChild = "KORVA_BENCH_FRAME_CHILD";

int frameChild() {
    Editor editor(500, nullptr, {1080, 1920});
    if (!editor.renderer) return 1;
    for (int i = 0; i < 10; ++i) editor.engine.step();
    editor.renderer->finish();
    std::vector<double> frames(60);
    for (double& f : frames) {
        auto start = std::chrono::steady_clock::now();
        editor.engine.step();
        editor.renderer->finish();
        f = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::nth_element(frames.begin(), frames.begin() + 30, frames.end());
    std::printf("%.9f\n", frames[30]);
    return 0;
}

// Runs this program as a frame child with LP_NUM_THREADS=threads; its median
// frame in seconds, or nothing.
std::optional<double> childFrame(int threads) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    std::vector<std::string> env = {std::string(kFrameChild) + "=1", "LP_NUM_THREADS=" + std::to_string(threads)};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LP_NUM_THREADS=", 15) != 0 && std::strncmp(*e, kFrameChild, std::strlen(kFrameChild)) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    return end != text.c_str() && seconds > 0 ? std::optional<double>(seconds) : std::nullopt;
}

void BM_EditorFrame1080x1920(benchmark::State& state) {
    for (auto _ : state) {
        auto seconds = childFrame(static_cast<int>(state.range(0)));
        if (!seconds) {
            state.SkipWithError("the frame child failed (no headless GL?)");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_EditorFrame1080x1920)->ArgName("threads")->Arg(2)->Arg(15)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
    if (std::getenv(kFrameChild)) return frameChild();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
