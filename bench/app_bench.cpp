// The whole app, as a user meets it: the cold start to the home menu, the
// memory of the full headless tour, and the memory after many editor visits.
//
// Cold start: App construction (engine creation) to the first frame in
// "03_Home", headless on the null renderer, with a data folder that holds a
// complete load and a stand-in service with nothing newer. Baseline: the same
// start on an empty catalogue with the network switched off, so the ratio is
// what the catalogue check costs.
//
// Memory figures are counters (MiB) that bench/report.py reads by name:
// the tour's peak against a bare start of the same program, and the resident
// size after 1000 editor entries and exits against the size after the first
// 100 (anything above 1.05 is growth per visit).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/App.h"
#include "editor/Bodenverlegung.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/RenderSystem.h"
#include "platform/gfx/Texture.h"
#include "shell/SettingsProvider.h"
#include "tools/service/Catalogue.h"
#include "tools/service/DemoCatalogue.h"
#include "tools/service/Server.h"

namespace {

namespace fs = std::filesystem;
using namespace korva;
using Clock = std::chrono::steady_clock;

constexpr const char* kMarketUser = "bench";
constexpr const char* kMarketPassword = "bench-only-password";

fs::path benchFolder() { return fs::path(KORVA_BINARY_DIR) / "bench-output" / "app"; }

service::Server& demoService() {
    static std::unique_ptr<service::Server> server = [] {
        service::ServerOptions options;
        options.marketUser = kMarketUser;
        options.marketPassword = kMarketPassword;
        options.logSink = [](const std::string&) {};
        auto s = std::make_unique<service::Server>(service::makeDemoCatalogue(), options);
        if (!s->start(0)) std::fprintf(stderr, "app bench: the service did not start\n");
        // Pictures are drawn on first request; draw them now so no run pays for it.
        const std::atomic<bool> never{false};
        s->catalogue().drawAll(std::max(1u, std::thread::hardware_concurrency()), never);
        return s;
    }();
    return *server;
}

fs::path freshFolder(const std::string& name) {
    fs::path dir = benchFolder() / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

fs::path writeSettings(const std::string& name, bool reachable) {
    std::string base = demoService().baseUrl();
    fs::path file = benchFolder() / (name + ".settings.json");
    fs::create_directories(file.parent_path());
    writeText(file, R"({"catalogueBaseUrl": ")" + base + R"(", "marketServiceUrl": ")" + base +
                        R"(/markt", "marketUser": ")" + kMarketUser + R"(", "marketPassword": ")" +
                        kMarketPassword + R"(", "legalBaseUrl": ")" + base + R"(", "blogUrl": ")" + base +
                        R"(/blog/", "marketPageUrl": ")" + base + R"(/markt/seite", "marketOverviewUrl": ")" +
                        base + R"(/maerkte", "mapBaseUrl": ")" + base +
                        R"(/maps/api/staticmap", "mapKey": "bench-key", "network": ")" +
                        (reachable ? "reachable" : "unreachable") + R"("})");
    return file;
}

AppOptions headlessOptions(const fs::path& data, const fs::path& settings, RendererKind renderer) {
    AppOptions options;
    options.mode = RunMode::Headless;
    options.dataDir = data;
    options.settingsFile = settings;
    options.renderer = renderer;
    options.size = glm::ivec2{540, 960};
    return options;
}

// Steps until the scene is current; false after `seconds` of real time.
bool stepUntilScene(Engine& engine, const std::string& scene, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (engine.sceneName() != scene) {
        if (Clock::now() > until) return false;
        engine.step();
    }
    return true;
}

// A data folder holding one complete first load from the stand-in, made
// once per process by running the app itself.
const fs::path& loadedFolder() {
    static const fs::path dir = [] {
        fs::path d = freshFolder("loaded");
        App app(headlessOptions(d, writeSettings("loaded", true), RendererKind::Null));
        if (auto e = app.start()) std::fprintf(stderr, "app bench: %s\n", e->c_str());
        else if (!stepUntilScene(app.engine(), "03_Home", 300))
            std::fprintf(stderr, "app bench: the first load did not reach 03_Home\n");
        return d;
    }();
    return dir;
}

void coldStart(benchmark::State& state, bool storedCatalogue) {
    fs::path settings = writeSettings(storedCatalogue ? "stored" : "offline", storedCatalogue);
    if (storedCatalogue) loadedFolder();
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The stored catalogue is only read, so one copy serves every run; the
        // offline side starts from nothing each time.
        fs::path data = storedCatalogue ? loadedFolder() : freshFolder("empty");
        state.ResumeTiming();

        auto app = std::make_unique<App>(headlessOptions(data, settings, RendererKind::Null));
        if (auto e = app->start()) {
            state.SkipWithError(e->c_str());
            break;
        }
        std::uint64_t first = app->engine().clock().frameCount();
        bool home = stepUntilScene(app->engine(), "03_Home", 60);
        frames += static_cast<std::int64_t>(app->engine().clock().frameCount() - first);

        state.PauseTiming();
        app.reset();
        if (!home) {
            state.SkipWithError("no 03_Home within 60 s");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

void BM_ColdStartHome_StoredCatalogue(benchmark::State& state) { coldStart(state, true); }
void BM_ColdStartHome_EmptyOffline(benchmark::State& state) { coldStart(state, false); }

// --- memory ------------------------------------------------------------------

std::optional<double> statusMiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::istringstream rest(line.substr(prefix.size()));
        double kib = 0;
        if (rest >> kib) return kib / 1024.0;
    }
    return std::nullopt;
}

// What choosing a covering in the editor's grid sets: the current covering
// and the floor's request for a pass.
void pickCovering(Engine& engine, const nlohmann::json& covering) {
    SettingsProvider& s = SettingsProvider::GetInstance();
    auto text = [&](const char* key, const std::string& fallback) {
        auto it = covering.find(key);
        return it != covering.end() && it->is_string() ? it->get<std::string>() : fallback;
    };
    auto whole = [&](const char* key, std::int32_t fallback) {
        auto it = covering.find(key);
        return it != covering.end() ? service::Catalogue::wholeNumber(*it).value_or(fallback) : fallback;
    };
    s.aktTitle = text("bodenbelag_name", s.aktTitle);
    s.aktKategorie = text("bodenbelag_category", s.aktKategorie);
    s.aktX = whole("bodenbelag_size_width", s.aktX);
    s.aktY = whole("bodenbelag_size_height", s.aktY);
    SceneObject* controller = engine.scene().find("04_SceneController");
    if (auto* floor = controller ? controller->getComponent<Bodenverlegung>() : nullptr) floor->Changes = true;
}

// Editor entries and exits on headless GL, so textures and buffers that a
// visit leaves behind count as well as heap blocks.
void BM_EditorEntries1000(benchmark::State& state) {
    fs::path settings = writeSettings("editor", true);
    const fs::path& data = loadedFolder();
    for (auto _ : state) {
        AppOptions options = headlessOptions(data, settings, RendererKind::Gl);
        options.size = glm::ivec2{270, 480};  // a small screen keeps 1000 visits within minutes
        App app(options);
        if (auto e = app.start()) {
            state.SkipWithError(e->c_str());
            return;
        }
        Engine& engine = app.engine();
        if (!stepUntilScene(engine, "03_Home", 60)) {
            state.SkipWithError("no 03_Home within 60 s");
            return;
        }
        const nlohmann::json coverings = demoService().catalogue().coverings();
        double rss100 = 0, rss550 = 0, rss1000 = 0;
        // Beside the resident size: the allocator's live blocks (growth there is
        // memory kept), the anonymous and the file-backed resident parts
        // (resident growth without heap growth is freed memory not yet given
        // back, or code and shader files paged in).
        // And what of ours is still alive back home: textures in memory and
        // on the GPU, and routines waiting; the same at 100 and 1000 when a
        // visit leaves nothing behind.
        struct Parts {
            double heap = 0, anon = 0, file = 0;
            double textures = 0, gpuTextures = 0, routines = 0;
        } at100, at1000;
        auto parts = [&engine] {
            struct mallinfo2 m = mallinfo2();
            const RenderSystem* renderer = RenderSystem::current();
            return Parts{static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0),
                         statusMiB("RssAnon").value_or(0),
                         statusMiB("RssFile").value_or(0),
                         static_cast<double>(Texture::liveCount()),
                         renderer ? static_cast<double>(renderer->lastFrameStats().gpuTextures) : -1.0,
                         static_cast<double>(engine.scheduler().parkedCount())};
        };
        for (int visit = 1; visit <= 1000; ++visit) {
            engine.loadScene("04_EditorScene");
            // Long enough for the live category and covering lists to arrive
            // on loopback and for the AR emulator to start tracking.
            for (int f = 0; f < 20; ++f) engine.step();
            // Every visit picks another covering, as the covering grid does:
            // its textures are decoded and its far-plank pictures composed,
            // and all of it has to go again with the scene.
            pickCovering(engine, coverings[static_cast<std::size_t>(visit) % coverings.size()]);
            for (int f = 0; f < 20; ++f) engine.step();
            engine.loadScene("03_Home");
            for (int f = 0; f < 3; ++f) engine.step();
            if (engine.sceneName() != "03_Home") {
                state.SkipWithError("the editor did not return home");
                return;
            }
            if (visit == 100) rss100 = statusMiB("VmRSS").value_or(0), at100 = parts();
            if (visit == 550) rss550 = statusMiB("VmRSS").value_or(0);  // halfway: steady growth or a plateau
            if (visit == 1000) rss1000 = statusMiB("VmRSS").value_or(0), at1000 = parts();
        }
        state.counters["rss_100_MiB"] = rss100;
        state.counters["rss_550_MiB"] = rss550;
        state.counters["rss_1000_MiB"] = rss1000;
        const std::tuple<std::string, std::string, double Parts::*> fields[] = {
            {"heap", "_MiB", &Parts::heap},         {"anon", "_MiB", &Parts::anon},
            {"file", "_MiB", &Parts::file},         {"textures", "", &Parts::textures},
            {"gpu_textures", "", &Parts::gpuTextures}, {"routines", "", &Parts::routines}};
        for (const auto& [name, unit, field] : fields) {
            state.counters[name + "_100" + unit] = at100.*field;
            state.counters[name + "_1000" + unit] = at1000.*field;
        }
    }
}

// Runs the korva program on a script and returns its peak resident size in
// MiB (the kernel's high-water mark of the child), or nothing on failure.
std::optional<double> peakOfRun(const std::vector<std::string>& args, const fs::path& workDir, int& exitCode) {
    pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Only async-signal-safe calls between fork and exec: the service's
        // threads may hold locks in the parent.
        if (chdir(workDir.c_str()) != 0) _exit(127);
        // The scenario's failed lines go to standard error: kept beside the log.
        int errors = open("korva.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errors >= 0) dup2(errors, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void peakMemory(benchmark::State& state, const std::optional<fs::path>& script, const std::string& name) {
    fs::path app = fs::path(KORVA_BINARY_DIR) / "korva";
    if (!fs::exists(app)) {
        state.SkipWithError("build the korva program first");
        return;
    }
    fs::path settings = writeSettings(name, true);
    double peak = 0;
    for (auto _ : state) {
        fs::path dir = freshFolder(name);
        std::vector<std::string> args = {app.string(), "--headless", "--data", (dir / "data").string(),
                                         "--settings", settings.string(), "--log", (dir / "korva.log").string()};
        if (script) {
            args.push_back("--script");
            args.push_back(script->string());
        }
        int exitCode = -1;
        auto mib = peakOfRun(args, dir, exitCode);
        if (!mib || exitCode != 0) {
            state.SkipWithError(("korva exited with " + std::to_string(exitCode) + "; see korva.err and " +
                                 (dir / "korva.log").string()).c_str());
            return;
        }
        peak = std::max(peak, *mib);
    }
    state.counters["peak_MiB"] = peak;
}

// The tour of scripts/tour: first load, editor, favourites, market.
void BM_TourPeakMemory(benchmark::State& state) {
    peakMemory(state, fs::path(KORVA_SOURCE_DIR) / "scripts/tour/20_rundgang.scenario", "tour");
}
// The same program started to its first frame and ended.
void BM_BareStartPeakMemory(benchmark::State& state) { peakMemory(state, std::nullopt, "bare"); }

BENCHMARK(BM_ColdStartHome_StoredCatalogue)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ColdStartHome_EmptyOffline)->Unit(benchmark::kMillisecond)->Iterations(20);
// One-shot runs: a repetition of these gives the same figure and costs minutes.
BENCHMARK(BM_EditorEntries1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_TourPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_BareStartPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
