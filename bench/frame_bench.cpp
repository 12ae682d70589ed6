// Frame cost of Engine::step with a render system: the null renderer (logic
// only: cameras, draw lists, batches, post-render, overlay collection) as the
// baseline against headless GL doing the same frames with pixels; and GL at
// 200, 2 000 and 20 000 objects to see the per-frame cost grow linearly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/RenderSystem.h"

using namespace korva;

namespace {

struct Ticker : Component {
    long ticks = 0;
    void Start() override { startRoutine(loop()); }
    Routine loop() {
        for (;;) {
            co_await NextFrame{};
            ++ticks;
        }
    }
};

TexturePtr woodTexture(int shade) {
    std::vector<std::uint8_t> px(64 * 64 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        auto v = static_cast<std::uint8_t>((i / 4 % 64) * 2 + static_cast<std::size_t>(shade));
        px[i] = v;
        px[i + 1] = static_cast<std::uint8_t>(v * 3 / 4);
        px[i + 2] = static_cast<std::uint8_t>(v / 2);
        px[i + 3] = 255;
    }
    auto t = std::make_shared<Texture>();
    t->setPixels(64, 64, std::move(px));
    return t;
}

// A floor of `quads` planks (five materials, like a laminate) seen from 1.4 m,
// and `routines` components each resuming a routine every frame.
void buildScene(Engine& engine, int quads, int routines) {
    Scene& scene = engine.scene();
    SceneObject* cam = scene.create("cam");
    cam->transform().setLocal({0, 1.4f, -1}, glm::quat(glm::radians(glm::vec3(30, 0, 0))), glm::vec3(1));
    cam->addComponent<Camera>();
    std::vector<MaterialPtr> materials;
    for (int i = 0; i < 5; ++i) {
        auto m = Material::create("Textur" + std::to_string(i));
        m->mainTexture = woodTexture(i * 20);
        materials.push_back(m);
    }
    MeshPtr plank = Mesh::quad({0.19303f, 1.37859f}, {0, 0});
    int columns = 100;
    for (int i = 0; i < quads; ++i) {
        SceneObject* o = scene.create("plank");
        float x = static_cast<float>(i % columns) * 0.2f - 10.0f;
        float z = static_cast<float>(i / columns) * 1.4f;
        o->transform().setLocal({x, 0, z}, glm::quat(glm::radians(glm::vec3(90, 0, 0))), glm::vec3(1));
        auto* r = o->addComponent<MeshRenderer>();
        r->mesh = plank;
        r->material = materials[static_cast<std::size_t>(i) % materials.size()];
    }
    for (int i = 0; i < routines; ++i) scene.create("ticker")->addComponent<Ticker>();
}

void runFrames(benchmark::State& state, RendererKind kind, int quads, int routines) {
    Log::setSink(nullptr);
    setenv("MESA_SHADER_CACHE_DIR", KORVA_BINARY_DIR "/mesa-cache", 0);
    RenderConfig config;
    config.renderer = kind;
    config.size = {540, 960};
    std::unique_ptr<RenderSystem> renderer = RenderSystem::create(config);
    if (!renderer) {
        state.SkipWithError("render system did not start");
        return;
    }
    Engine engine(ClockMode::Virtual, config.size);
    engine.addSystem(renderer.get());
    buildScene(engine, quads, routines);
    engine.step();  // uploads, shader compiles and Start() out of the timing
    for (auto _ : state) {
        engine.step();
        renderer->finish();  // whole frames, not frames still being drawn
    }
    RenderSystem::Stats s = renderer->lastFrameStats();
    state.counters["objects"] = s.objectsDrawn;
    state.counters["drawCalls"] = s.drawCalls;
    // Frame time divided by the objects drawn, in nanoseconds.
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(std::max(quads, 1)) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    engine.removeSystem(renderer.get());
}

void BM_Frame2000Quads200Routines_Null(benchmark::State& state) { runFrames(state, RendererKind::Null, 2000, 200); }
void BM_Frame2000Quads200Routines_Gl(benchmark::State& state) { runFrames(state, RendererKind::Gl, 2000, 200); }
void BM_FrameByObjects_Null(benchmark::State& state) {
    runFrames(state, RendererKind::Null, static_cast<int>(state.range(0)), 0);
}
void BM_FrameByObjects_Gl(benchmark::State& state) {
    runFrames(state, RendererKind::Gl, static_cast<int>(state.range(0)), 0);
}

}  // namespace

BENCHMARK(BM_Frame2000Quads200Routines_Null)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame2000Quads200Routines_Gl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameByObjects_Null)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameByObjects_Gl)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
