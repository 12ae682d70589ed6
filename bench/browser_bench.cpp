// Building the covering grid of a 40-covering category from the stored
// pictures, against the raw decode of the same 40 files.
//
//   korva_bench_browser   grid / decode: goal <= 1.3
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/ShowBodenbelaege.h"
#include "platform/IMG2Sprite.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/RenderSystem.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/ui/UiSystem.h"
#include "scenes/EditorPanels.h"
#include "scenes/Style.h"
#include "shell/SettingsProvider.h"

using namespace korva;

namespace {

constexpr int kCoverings = 40;
constexpr int kPicturePixels = 400;  // a cell's size in the reference layout

// Pictures with some texture, so the JPEGs are not trivially small.
std::vector<std::string> writePictures(const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < kCoverings; ++i) {
        DecodedImage image;
        image.width = image.height = kPicturePixels;
        image.rgba.resize(static_cast<std::size_t>(image.width * image.height * 4));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                auto* p = &image.rgba[static_cast<std::size_t>((y * image.width + x) * 4)];
                double grain = 0.5 + 0.5 * std::sin(x * 0.29 + i + std::sin(y * 0.017) * 5.0);
                p[0] = static_cast<std::uint8_t>(110 + 90 * grain), p[1] = static_cast<std::uint8_t>(80 + 60 * grain);
                p[2] = static_cast<std::uint8_t>(50 + 30 * grain), p[3] = 255;
            }
        std::string file = folder + "Belag " + std::to_string(i) + ".jpg";
        DataFolder::writeFileAtomic(file, *encodeJpeg(image, 75));
        files.push_back(file);
    }
    return files;
}

std::string coveringList() {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < kCoverings; ++i)
        list.push_back({{"bodenbelag_id", i},
                        {"bodenbelag_name", "Belag " + std::to_string(i)},
                        {"bodenbelag_category", "7"},
                        {"bodenbelag_size_width", 1200},
                        {"bodenbelag_size_height", 190},
                        {"zeit", 100}});
    return list.dump();
}

// The chooser panels as the editor builds them, with the lists in place.
enum class Drawing { None, Gl };

struct Chooser {
    explicit Chooser(Drawing drawing = Drawing::None)
        : root(std::filesystem::temp_directory_path() / ("korva_browser_bench_" + std::to_string(::getpid()))) {
        Log::setSink(nullptr);
        files = writePictures(root.string() + "/KORVA_Pictures/");
        folder = std::make_unique<DataFolder>(root.string());
        engine.services().files = folder.get();
        if (drawing == Drawing::Gl) {
            // The window's size: the panels drawn by the real renderer, UI
            // and all, each frame waited for.
            engine.setScreenSize({540, 960});
            engine.addSystem(&ui);
            RenderConfig config;
            config.size = engine.screenSize();
            renderer = RenderSystem::create(config);
            if (renderer) {
                engine.addSystem(renderer.get());
                renderer->addOverlaySource(&ui);
            }
        }
        engine.registerScene("Raster", [this](Scene& s) {
            s.create("IMG2Sprite")->addComponent<IMG2Sprite>();
            SceneObject* canvas = style::makeCanvas(s);
            SceneObject* kategorien = s.create("Kategorie_Content", canvas);
            SceneObject* belaege = s.create("Belag_Content", canvas);
            coverings = EditorPanels::buildChooser(s, *kategorien, *belaege, {}).coverings;
        });
        engine.loadScene("Raster");
        engine.step();
        coverings->stopAllRoutines();  // no service here: the list is set below
        coverings->path = root.string() + "/KORVA_Pictures/";
        coverings->JSON_Bodenbelaege = coveringList();
        SettingsProvider::GetInstance().aktKategorie = "7";
        Log::clear();
    }
    ~Chooser() {
        engine.registerScene("Leer", [](Scene&) {});
        engine.loadScene("Leer");
        engine.step();
        if (renderer) {
            renderer->removeOverlaySource(&ui);
            engine.removeSystem(renderer.get());
        }
        engine.removeSystem(&ui);
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
    std::vector<std::string> files;
    std::unique_ptr<DataFolder> folder;
    Engine engine;
    UiSystem ui;
    std::unique_ptr<RenderSystem> renderer;
    ShowBodenbelaege* coverings = nullptr;
};

// One category choice: the old cells go, 40 new ones with their pictures
// come, and the frame ends (where the old ones are freed).
void BM_CoveringGrid40(benchmark::State& state) {
    Chooser chooser;
    for (auto _ : state) {
        chooser.coverings->splitBodenbelaege();
        chooser.engine.step();
        Log::clear();
    }
    state.counters["cells"] = static_cast<double>(chooser.coverings->gridContainer()->childCount());
}
BENCHMARK(BM_CoveringGrid40)->Unit(benchmark::kMillisecond);

// A category opened and left again with the GL renderer drawing: the grid
// of 40 built from the stored pictures and its frame drawn (the 40 pictures
// sent to the GPU), then back to the categories and that frame drawn.
// Against the grid build alone (BM_CoveringGrid40): what drawing adds.
void BM_CategorySwitchDrawn(benchmark::State& state) {
    Chooser chooser(Drawing::Gl);
    if (!chooser.renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    SceneObject* kategorien = chooser.engine.scene().find("Kategorie_Content");
    SceneObject* belaege = chooser.engine.scene().find("Belag_Content");
    for (auto _ : state) {
        kategorien->setActive(false);
        belaege->setActive(true);
        chooser.coverings->splitBodenbelaege();
        chooser.engine.step();
        chooser.renderer->finish();
        chooser.coverings->closeBelaege();
        chooser.engine.step();
        chooser.renderer->finish();
        Log::clear();
    }
    state.counters["cells"] = static_cast<double>(chooser.coverings->gridContainer()->childCount());
    state.counters["gpu_textures"] = chooser.renderer->lastFrameStats().gpuTextures;
}
BENCHMARK(BM_CategorySwitchDrawn)->Unit(benchmark::kMillisecond);

// The same 40 files read and decoded with TurboJPEG alone, into RGBA.
void BM_CoveringGrid40BaselineDecode(benchmark::State& state) {
    Chooser chooser;
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        for (const auto& file : chooser.files) {
            auto bytes = DataFolder::readFile(file);
            int w = 0, h = 0, sub = 0, space = 0;
            tjDecompressHeader3(tj, bytes->data(), bytes->size(), &w, &h, &sub, &space);
            pixels.resize(static_cast<std::size_t>(w * h * 4));
            tjDecompress2(tj, bytes->data(), bytes->size(), pixels.data(), w, 0, h, TJPF_RGBA, 0);
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    tjDestroy(tj);
}
BENCHMARK(BM_CoveringGrid40BaselineDecode)->Unit(benchmark::kMillisecond);

// The same decode, but every picture in pixels of its own that live until
// the next round, as the grid's textures do. Not the goal's baseline: it
// shows how much of the gap is fresh memory rather than grid work.
void BM_CoveringGrid40DecodeOwnPixels(benchmark::State& state) {
    Chooser chooser;
    tjhandle tj = tjInitDecompress();
    std::vector<std::vector<unsigned char>> kept(chooser.files.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < chooser.files.size(); ++i) {
            auto bytes = DataFolder::readFile(chooser.files[i]);
            int w = 0, h = 0, sub = 0, space = 0;
            tjDecompressHeader3(tj, bytes->data(), bytes->size(), &w, &h, &sub, &space);
            std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * 4));
            tjDecompress2(tj, bytes->data(), bytes->size(), pixels.data(), w, 0, h, TJPF_RGBA, 0);
            kept[i] = std::move(pixels);
            benchmark::DoNotOptimize(kept[i].data());
        }
    }
    tjDestroy(tj);
}
BENCHMARK(BM_CoveringGrid40DecodeOwnPixels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
