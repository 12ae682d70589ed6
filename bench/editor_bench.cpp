// The plank grid's full pass against the raw decode of its five texture
// files, and one edit tap on patches of growing size.
//
//   korva_bench_editor --benchmark_filter=Pass   pass / decode: goal <= 1.3
//   korva_bench_editor --benchmark_filter=Tap    a tap on 10000 vs 100 cells: goal <= 2
//   korva_bench_editor --benchmark_filter=Fill   a fill of 1000 vs 1000 taps: goal <= 0.2
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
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
#include "platform/engine/Workers.h"
#include "platform/gfx/RenderSystem.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/ui/Text.h"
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
            // The laid area the editor shows, kept up to date every frame.
            SceneObject* area = s.create("Flaeche");
            area->addComponent<Text>();
            driver->Flaeche = area;
        });
        engine.loadScene("04_EditorScene");
        engine.step();
        grow(cells);
        driver->Changes = true;  // shows the edit parts and lays the patch
        engine.step();
        Log::clear();
    }
    ~Patch() { std::filesystem::remove_all(root); }

    // Back to the patch the constructor made, with no undo steps: undo keeps
    // only the last hundred, so undoing 1000 taps would not get there. The
    // frames free the cells taken away, so rounds do not pile them up.
    void restart(int cells) {
        driver->Bearbeitung = std::make_unique<DielenBearbeitung>(*driver->Dielen, &driver->Dielenfuerdebug_namen);
        grow(cells);
        driver->Changes = true;
        engine.step();
        Log::clear();
    }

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
        // Another patch's engine may have been made since: the tap's new
        // cells and their pictures belong to this one.
        engine.makeCurrent();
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

// A covering the pass has not seen yet: its five textures written under a
// new name, so nothing decoded before (or kept by a cache) can serve, and
// the last one's files removed.
void freshCovering(Patch& patch, int round) {
    for (const auto& file : patch.files) std::filesystem::remove(file);
    SettingsProvider::GetInstance().aktTitle = "Frisch " + std::to_string(round);
    patch.files = writeTextures(patch.root.string());
}

std::unique_ptr<RenderSystem> uploadRenderer() {
    RenderConfig config;
    config.size = {64, 64};
    return RenderSystem::create(config);
}

// The pass as the app runs it on a covering just chosen: its five pictures
// decoded (on the pass's workers) and laid on 2000 cells, then sent to the
// GPU, as the next frame would.
void BM_PassOnFreshCovering(benchmark::State& state) {
    Patch patch(2000);
    std::unique_ptr<RenderSystem> renderer = uploadRenderer();
    if (!renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    const std::string title = SettingsProvider::GetInstance().aktTitle;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshCovering(patch, ++round);
        state.ResumeTiming();
        patch.driver->Dielen->UpdateDielen();
        for (const MaterialPtr& m : {patch.driver->_1, patch.driver->_2, patch.driver->_3, patch.driver->_4o, patch.driver->_4u})
            if (m && m->mainTexture) renderer->upload(*m->mainTexture);
        renderer->finish();
        Log::clear();
    }
    SettingsProvider::GetInstance().aktTitle = title;
    state.counters["cells"] = static_cast<double>(patch.driver->Dielen->Dielen.size());
    state.counters["workers"] = static_cast<double>(Workers::shared().size());
}
BENCHMARK(BM_PassOnFreshCovering)->Unit(benchmark::kMillisecond);

// The same five fresh files read and decoded with TurboJPEG alone, on as
// many threads as the pass decodes with, each picture made a texture and
// sent to the GPU the same way.
void BM_PassBaselineDecodeUploadFiveTextures(benchmark::State& state) {
    Patch patch(4);
    std::unique_ptr<RenderSystem> renderer = uploadRenderer();
    if (!renderer) {
        state.SkipWithError("no headless GL");
        return;
    }
    const std::string title = SettingsProvider::GetInstance().aktTitle;
    Workers pool(Workers::shared().size());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshCovering(patch, ++round);
        state.ResumeTiming();
        std::vector<std::future<TexturePtr>> decoded;
        for (const auto& file : patch.files)
            decoded.push_back(pool.run([file] {
                auto bytes = DataFolder::readFile(file);
                tjhandle tj = tjInitDecompress();
                int w = 0, h = 0, sub = 0, space = 0;
                tjDecompressHeader3(tj, bytes->data(), bytes->size(), &w, &h, &sub, &space);
                PixelBytes pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
                tjDecompress2(tj, bytes->data(), bytes->size(), pixels.data(), w, 0, h, TJPF_RGBA, TJFLAG_BOTTOMUP);
                tjDestroy(tj);
                auto texture = std::make_shared<Texture>();
                texture->setPixels(w, h, std::move(pixels));
                return texture;
            }));
        for (auto& d : decoded) renderer->upload(*d.get());
        renderer->finish();
    }
    SettingsProvider::GetInstance().aktTitle = title;
}
BENCHMARK(BM_PassBaselineDecodeUploadFiveTextures)->Unit(benchmark::kMillisecond);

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

// The marginal cost of a bigger patch: (T(10000) - T(100)) / (T(1000) - T(100))
// for the same two taps as above. Linear growth gives 11; a tap that costs
// what it changes gives a small ratio, but both differences are then a
// fraction of a microsecond on a 40 us tap pair, so the estimate must keep
// the noise well below that. Each sample is a block of 20 tap pairs on one
// patch; a round is one block on each of the three patches, taken in turns
// (the first one changing from round to round). A difference is taken
// within a round, where the machine's load and cache warmth are nearly the
// same for all three, and each figure is the median of those differences
// over all rounds: a busy neighbour moves whole rounds, which the pairing
// cancels, instead of single patches' medians. Each patch has one untimed
// tap pair first: the first tap after a patch is made from outside indexes
// its list, which a person's patch does once when it is made. The pictures
// are decoded when each patch is made, never in the timed taps.
// `d1000_halves_us` is how far the median difference of the first half of
// the rounds lies from that of the second half: the divisor's noise in
// this run.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2.0;
}

// The taps run on this thread alone, so its processor time is their cost
// without the time other programs held the core.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_TapMarginalGrowth(benchmark::State& state) {
    constexpr int kPairsPerBlock = 20;
    std::array<std::unique_ptr<Patch>, 3> patches{std::make_unique<Patch>(100), std::make_unique<Patch>(1000),
                                                  std::make_unique<Patch>(10000)};
    std::array<std::string, 3> edges;
    for (std::size_t i = 0; i < 3; ++i) {
        edges[i] = Dieleneigenschaften::cellName({patches[i]->extent, 1});
        patches[i]->tap(edges[i]);
        patches[i]->tap(edges[i]);
    }
    Log::clear();
    std::array<std::vector<double>, 3> blocks;  // microseconds per tap pair, one per round
    std::size_t round = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t i = (round + k) % 3;
            const double start = threadSeconds();
            for (int pair = 0; pair < kPairsPerBlock; ++pair) {
                patches[i]->tap(edges[i]);
                patches[i]->tap(edges[i]);
            }
            blocks[i].push_back((threadSeconds() - start) / kPairsPerBlock * 1e6);
            Log::clear();
        }
        ++round;
    }
    const std::size_t n = blocks[0].size();
    // Median over rounds [from, to) of patch i's block minus the 100-cell block of the same round.
    auto difference = [&](std::size_t i, std::size_t from, std::size_t to) {
        std::vector<double> d;
        for (std::size_t r = from; r < std::min(to, n); ++r) d.push_back(blocks[i][r] - blocks[0][r]);
        return median(std::move(d));
    };
    state.counters["T100_us"] = median(blocks[0]);
    state.counters["T1000_us"] = median(blocks[1]);
    state.counters["T10000_us"] = median(blocks[2]);
    state.counters["d10000_us"] = difference(2, 0, n);
    state.counters["d1000_us"] = difference(1, 0, n);
    state.counters["d1000_halves_us"] = std::abs(difference(1, 0, n / 2) - difference(1, n / 2, n));
    state.counters["rounds"] = static_cast<double>(n);
}
BENCHMARK(BM_TapMarginalGrowth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 1000 cells, 20 rows of 50 beside the centre, as one fill and as 1000 taps
// in an order where each cell is an empty slot when tapped: the edit and
// the pass after it, without the frame. Going back to the starting patch
// between rounds is not timed.
constexpr int kFillRows = 20, kFillCols = 50;

void BM_Fill1000Cells(benchmark::State& state) {
    Patch patch(4);
    for (auto _ : state) {
        patch.driver->fuelle({1, -24}, {kFillRows, kFillCols - 25}, 0);
        state.PauseTiming();
        patch.restart(4);
        state.ResumeTiming();
    }
    state.counters["cells"] = kFillRows * kFillCols;
}
BENCHMARK(BM_Fill1000Cells)->Unit(benchmark::kMillisecond);

void BM_Taps1000Cells(benchmark::State& state) {
    Patch patch(4);
    for (auto _ : state) {
        // Outwards from column 0, so each cell is a slot when its turn comes.
        for (int r = 1; r <= kFillRows; ++r)
            for (int step = 0; step < kFillCols; ++step) {
                int c = step <= kFillCols - 25 ? step : kFillCols - 25 - step;
                patch.engine.scene()
                    .find(Dieleneigenschaften::cellName({r, c}))
                    ->findChild("boundryBox")
                    ->getComponent<DielenCollider>()
                    ->OnMouseDown();
            }
        state.PauseTiming();
        patch.restart(4);
        state.ResumeTiming();
    }
    state.counters["cells"] = kFillRows * kFillCols;
}
BENCHMARK(BM_Taps1000Cells)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
