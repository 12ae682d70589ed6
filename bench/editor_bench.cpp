// The plank grid's full pass against the raw decode of its five texture
// files, and one edit tap on patches of growing size.
//
//   korva_bench_editor --benchmark_filter=Pass   pass / decode: goal <= 1.3
//   korva_bench_editor --benchmark_filter=Tap    time per cell should not grow
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/Bodenverlegung.h"
#include "editor/DielenCollider.h"
#include "editor/Dielenliste.h"
#include "editor/PlankTemplate.h"
#include "editor/SceneController_04.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "shell/SettingsProvider.h"
#include "platform/IMG2Sprite.h"

using namespace korva;

namespace {

using Zustand = Dieleneigenschaften::Dielenzustand;

// Plank textures at about a pixel a millimetre: 194 x 1286 for a full quad,
// half the length for "4o" and "4u".
std::vector<std::string> writeTextures(const std::string& root) {
    std::string folder = root + "/KORVA_Pictures/Material/";
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    for (std::string_view e : Dielenliste::DielenElemente) {
        DecodedImage image;
        image.width = 194;
        image.height = (e == "4o" || e == "4u") ? 643 : 1286;
        image.rgba.resize(static_cast<std::size_t>(image.width * image.height * 4));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                auto* p = &image.rgba[static_cast<std::size_t>((y * image.width + x) * 4)];
                // Wood-like streaks, so the JPEG is not trivially small.
                double grain = 0.5 + 0.5 * std::sin(x * 0.31 + std::sin(y * 0.013) * 6.0);
                p[0] = static_cast<std::uint8_t>(120 + 80 * grain), p[1] = static_cast<std::uint8_t>(80 + 50 * grain);
                p[2] = static_cast<std::uint8_t>(40 + 20 * grain), p[3] = 255;
            }
        const auto& s = SettingsProvider::GetInstance();
        std::string file = folder + std::to_string(s.aktX) + "x" + std::to_string(s.aktY) + "_" + s.aktKategorie + "_" +
                           s.aktTitle + "_" + std::string(e) + ".jpg";
        DataFolder::writeFileAtomic(file, *encodeJpeg(image, 75));
        files.push_back(file);
    }
    return files;
}

// An editor scene whose patch is a block of laid planks with a ring of empty
// slots around it, about `cells` cells in all, in edit mode.
struct Patch {
    explicit Patch(int cells) : root(std::filesystem::temp_directory_path() /
                                     ("korva_editor_bench_" + std::to_string(::getpid()) + "_" + std::to_string(cells))) {
        Log::setSink(nullptr);
        std::filesystem::create_directories(root);
        folder = std::make_unique<DataFolder>(root.string());
        files = writeTextures(root.string());
        engine.services().files = folder.get();
        engine.registerScene("04_EditorScene", [this](Scene& s) {
            s.create("IMG2Sprite")->addComponent<IMG2Sprite>();
            auto m = PlankTemplate::createMaterials();
            PlankTemplate::createTemplate(s, *PlankTemplate::createPlane(s), m);
            SceneObject* controller = s.create("04_SceneController");
            controller->addComponent<SceneController_04>()->aktState = SettingsProvider::State::EDIT;
            driver = controller->addComponent<Bodenverlegung>();
            driver->_1 = m[0], driver->_2 = m[1], driver->_3 = m[2], driver->_4o = m[3], driver->_4u = m[4];
        });
        engine.loadScene("04_EditorScene");
        engine.step();
        grow(cells);
        driver->Changes = true;  // shows the edit parts and lays the patch
        engine.step();
        Log::clear();
    }
    ~Patch() { std::filesystem::remove_all(root); }

    void grow(int cells) {
        int half = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(cells))) / 2);
        extent = half;
        auto& g = *driver->Dielen;
        g.Dielen.clear();
        for (auto* o : engine.scene().findAllWithTag("DefaultDiele"))
            if (o->name() != "x_x") o->destroy();
        engine.step();
        for (int r = -half; r <= half; ++r)
            for (int c = -half; c <= half; ++c) {
                if (r == 0 && c == 0) continue;
                bool ring = std::abs(r) == half || std::abs(c) == half;
                g.Dielen.emplace_back(Dieleneigenschaften::cellName({r, c}), ring ? Zustand::unsichtbar : Zustand::platziert);
            }
    }

    void tap(const std::string& cell) {
        engine.scene().find(cell)->findChild("boundryBox")->getComponent<DielenCollider>()->OnMouseDown();
        engine.step();
    }

    std::filesystem::path root;
    std::unique_ptr<DataFolder> folder;
    std::vector<std::string> files;
    Engine engine;
    Bodenverlegung* driver = nullptr;
    int extent = 0;
};

void BM_PassOn2000Cells(benchmark::State& state) {
    Patch patch(2000);
    for (auto _ : state) {
        patch.driver->Dielen->UpdateDielen();
        Log::clear();
    }
    state.counters["cells"] = static_cast<double>(patch.driver->Dielen->Dielen.size());
}
BENCHMARK(BM_PassOn2000Cells)->Unit(benchmark::kMillisecond);

// The same five files read and decoded with TurboJPEG alone, into RGBA.
void BM_PassBaselineDecodeFiveTextures(benchmark::State& state) {
    Patch patch(4);
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        for (const auto& file : patch.files) {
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
BENCHMARK(BM_PassBaselineDecodeFiveTextures)->Unit(benchmark::kMillisecond);

// Lays a plank on the empty slot above the block and takes it away again:
// two taps, each with its full pass, back to the same patch.
void BM_TapOnPatch(benchmark::State& state) {
    Patch patch(static_cast<int>(state.range(0)));
    std::string edge = Dieleneigenschaften::cellName({patch.extent, 1});
    for (auto _ : state) {
        patch.tap(edge);
        patch.tap(edge);
        Log::clear();
    }
    state.counters["cells"] = static_cast<double>(patch.driver->Dielen->Dielen.size());
    state.SetComplexityN(static_cast<benchmark::IterationCount>(patch.driver->Dielen->Dielen.size()));
}
BENCHMARK(BM_TapOnPatch)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_StepOnPatch(benchmark::State& state) {
    Patch patch(static_cast<int>(state.range(0)));
    for (auto _ : state) patch.engine.step();
}
BENCHMARK(BM_StepOnPatch)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
