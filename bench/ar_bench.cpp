// The editor on the AR emulator, headless GL at 540 x 960:
//   - a frame of the room with a 500-plank patch against the same frame
//     with the bare patch (goal: the planks add at most half);
//   - frames with 5 000 laid planks against 50 (goal: at most linear);
//   - a screenshot capture (the frame that draws into the target, reads it
//     back, encodes and writes the PNG) against a bare read-back of the
//     same size plus the PNG encode and the file write.
#include <benchmark/benchmark.h>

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

    explicit Editor(int planks) {
        Log::setSink(nullptr);
        root = (std::filesystem::temp_directory_path() / ("korva_ar_bench_" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(root);
        DataFolder::createFolder(root);
        files = std::make_unique<DataFolder>(root);
        engine.services().files = files.get();
        engine.services().assets = &assets;
        engine.services().ar = &emulator;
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

}  // namespace

BENCHMARK_MAIN();
