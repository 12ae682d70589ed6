#include "App.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "ArCommands.h"
#include "DeviceTickSystem.h"
#include "PermissionDialog.h"
#include "catalogue/CatalogueClient.h"
#include "catalogue/LoadAhead.h"
#include "shell/PageOpenerNotice.h"
#include "platform/ar/camera/CameraEngine.h"
#include "platform/ar/camera/MarkerSheet.h"
#include "platform/device/DesktopDevice.h"
#include "platform/device/ScriptedDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/gfx/DesktopWindow.h"
#include "platform/gfx/RenderSystem.h"
#include "platform/input/Input.h"
#include "platform/net/HttpClient.h"
#include "platform/physics/PressSystem.h"
#include "platform/settings/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Assets.h"
#include "platform/ui/UiSystem.h"
#include "scenes/DemoScene.h"
#include "scenes/SceneRegistry.h"

namespace korva {
namespace {

constexpr const char* kEntryScene = "00_Start";
constexpr const char* kCheckScene = "01_CheckData";
constexpr const char* kPreferencesFile = "preferences.sqlite";
constexpr const char* kSettingsFile = "settings.json";
constexpr const char* kLogFile = "korva.log";
constexpr int kHeadlessWaitMs = 1000 / 60;

bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

App::App(AppOptions options) : options_(std::move(options)) {}

App::~App() {
    // Systems and scene first: their teardown may still log or touch services.
    engine_.reset();
    // Its thread and workers end here; what the loader did not take is removed.
    loadAhead_.reset();
    if (renderer_ && ui_) renderer_->removeOverlaySource(ui_.get());
    headlessRenderer_.reset();
    window_.reset();
    if (ownsLogFile_) Log::closeFile();
}

bool App::displayAvailable() { return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY"); }

std::optional<std::string> App::start() {
    if (options_.mode == RunMode::Window && !displayAvailable())
        return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run with --headless --script FILE instead";
    if (auto e = prepareDataFolder()) return e;
    if (auto e = openLog()) return e;
    if (auto e = loadSettings()) return e;
    assembleServices();
    startLoadAhead();
    if (auto e = createRenderer()) return e;
    addSystems();
    registerAllScenes(*engine_);
    if (auto e = chooseFirstScene()) return e;
    glm::ivec2 size = options_.screenSize();
    Log::info("App: start scene " + firstScene_ + " (" + (options_.mode == RunMode::Headless ? "headless" : "window") +
              ", " + std::to_string(size.x) + "x" + std::to_string(size.y) + ")");
    engine_->loadScene(firstScene_);
    return std::nullopt;
}

std::optional<std::string> App::prepareDataFolder() {
    dataDir_ = options_.dataDir ? options_.dataDir->string() : DataFolder::defaultRoot();
    if (dataDir_.empty()) return "no data folder: pass --data DIR";
    if (!DataFolder::createFolder(dataDir_)) return "cannot create the data folder " + dataDir_;
    return std::nullopt;
}

// Headless runs keep their log in a file (the ring still serves the runner);
// the window build writes to stderr, the sink the log starts with. The
// previous run's file stays as korva.log.1. A log that cannot be written is
// no reason not to start: its lines go to stderr instead.
std::optional<std::string> App::openLog() {
    if (options_.mode == RunMode::Window && !options_.logFile) return std::nullopt;
    std::string path = options_.logFile ? options_.logFile->string() : dataDir_ + "/" + kLogFile;
    ownsLogFile_ = Log::openFile(path);
    return std::nullopt;
}

std::optional<std::string> App::loadSettings() {
    std::string path = options_.settingsFile ? options_.settingsFile->string() : dataDir_ + "/" + kSettingsFile;
    if (options_.settingsFile && !std::filesystem::exists(*options_.settingsFile))
        return "the settings file " + path + " does not exist";
    SettingsResult result = Settings::load(path);
    for (const std::string& w : result.warnings) Log::warning(w);
    if (!result.ok()) return result.error;
    settings_ = std::make_unique<Settings>(std::move(*result.settings));
    return std::nullopt;
}

void App::assembleServices() {
    files_ = std::make_unique<DataFolder>(dataDir_);
    assets_ = std::make_unique<Assets>();
    http_ = std::make_unique<HttpClient>();
    prefs_ = Preferences::open(dataDir_ + "/" + kPreferencesFile);
    if (options_.mode == RunMode::Headless) {
        auto scripted = std::make_unique<ScriptedDevice>();
        scripted->applySettings(*settings_);
        scriptedDevice_ = scripted.get();
        device_ = std::move(scripted);
    } else {
        device_ = std::make_unique<DesktopDevice>(*settings_);
    }
    // A question the person answered once is not asked again after a restart.
    device_->rememberAnswersIn(prefs_.get());

    ClockMode clock = options_.mode == RunMode::Headless ? ClockMode::Virtual : ClockMode::Real;
    engine_ = std::make_unique<Engine>(clock, options_.screenSize());
    Services& services = engine_->services();
    services.assets = assets_.get();
    services.prefs = prefs_.get();
    services.http = http_.get();
    services.files = files_.get();
    services.device = device_.get();
    services.settings = settings_.get();
    if (options_.camera) installCamera();
    else ArCommands::install(*engine_);
}

// Only a start through the entry scene reaches the check and the loader;
// a run that starts elsewhere never adopts the work.
void App::startLoadAhead() {
    if (options_.startScene && *options_.startScene != kEntryScene && *options_.startScene != kCheckScene) return;
    loadAhead_ = LoadAhead::startIfCertain(*prefs_, *files_, CatalogueClient::serviceUrl(*settings_), device_.get());
}

// The camera backend in place of the emulator. A source that does not open
// is no reason to stop: the engine reports it and says so on screen, and the
// menus work without a camera.
void App::installCamera() {
    ar::CameraConfig config;
    config.source = *options_.camera;
    config.loop = options_.cameraLoop;
    config.realTime = options_.mode == RunMode::Window;
    config.fovDegrees = options_.cameraFov.value_or(settings_->cameraFov());
    if (options_.cameraCalibration) config.calibrationFile = options_.cameraCalibration->string();
    config.markerSize = settings_->markerSize();
    auto camera = std::make_unique<ar::CameraEngine>(config);
    if (camera->open()) Log::warning("App: the camera does not start, the editor shows no floor");
    else Log::info("App: camera " + config.source);
    camera_ = std::move(camera);
    engine_->services().ar = camera_.get();
}

int App::writeMarker(const AppOptions& options) {
    std::string path = options.settingsFile  ? options.settingsFile->string()
                       : options.dataDir     ? (*options.dataDir / kSettingsFile).string()
                                             : DataFolder::defaultRoot() + "/" + kSettingsFile;
    SettingsResult settings = Settings::load(path);
    if (!settings.ok()) {
        std::cerr << "korva: " << settings.error << '\n';
        return 2;
    }
    double side = settings.settings->markerSize();
    std::string png = options.writeMarker->string();
    if (auto error = ar::MarkerSheet::write(png, side)) {
        std::cerr << "korva: " << *error << '\n';
        return 2;
    }
    std::cout << "korva: marker written to " << png << " and " << ar::MarkerSheet::pdfPathFor(png) << '\n'
              << ar::MarkerSheet::caption(side) << '\n';
    return 0;
}

std::optional<std::string> App::createRenderer() {
    if (options_.mode == RunMode::Window) {
        if (options_.renderer == RendererKind::Null) return "the window needs --renderer gl";
        window_ = DesktopWindow::create("Korva", options_.screenSize());
        if (!window_) return "the window could not be opened (see the log)";
        renderer_ = &window_->renderer();
        // A still scene keeps its picture; the frame loop still runs every
        // refresh, so input, routines and downloads go on as before.
        renderer_->setRedraw(Redraw::WhenChanged);
        // A window manager may not give us the asked size; the engine uses the real one.
        engine_->setScreenSize(window_->size());
        return std::nullopt;
    }
    RenderConfig config;
    config.renderer = options_.renderer;
    config.surface = SurfaceKind::Headless;
    config.size = options_.screenSize();
    headlessRenderer_ = RenderSystem::create(config);
    renderer_ = headlessRenderer_.get();
    if (!renderer_) return "the renderer could not start (see the log); --renderer null runs without pictures";
    return std::nullopt;
}

// Order matters: touches must be applied before the UI and the colliders look
// at them, and rendering comes last.
void App::addSystems() {
    input_ = std::make_unique<Input>();
    ui_ = std::make_unique<UiSystem>();
    // The window already turns the left button into finger 0.
    if (options_.mode == RunMode::Window) ui_->events().mouseMode = MouseMode::HoverOnly;
    press_ = std::make_unique<PressSystem>();
    deviceTick_ = std::make_unique<DeviceTickSystem>(*device_);
    engine_->setInput(input_.get());
    engine_->addSystem(input_.get());
    // The window asks with a dialog of our own, ahead of the UI events so a
    // question carried over a scene switch is in front before any press lands;
    // headless runs keep answering from the script.
    if (auto* desktop = dynamic_cast<DesktopDevice*>(device_.get())) PermissionDialog::install(*engine_, *desktop);
    // A link that does not open says so instead of doing nothing.
    PageOpenerNotice::install(*engine_, *device_);
    engine_->addSystem(ui_.get());
    engine_->addSystem(press_.get());
    engine_->addSystem(http_.get());
    engine_->addSystem(deviceTick_.get());
    engine_->addSystem(renderer_);
    renderer_->addOverlaySource(ui_.get());
}

std::optional<std::string> App::chooseFirstScene() {
    if (options_.startScene) {
        if (!engine_->hasScene(*options_.startScene)) return "no scene named '" + *options_.startScene + "'";
        firstScene_ = *options_.startScene;
    } else {
        firstScene_ = engine_->hasScene(kEntryScene) ? kEntryScene : DemoScene::kName;
    }
    return std::nullopt;
}

ScenarioRunner App::makeRunner() { return ScenarioRunner(scenarioEnvironment()); }

ScenarioEnvironment App::scenarioEnvironment() {
    ScenarioEnvironment env;
    env.engine = engine_.get();
    env.input = input_.get();
    env.renderer = renderer_;
    env.prefs = prefs_.get();
    env.device = device_.get();
    env.scriptedDevice = scriptedDevice_;
    env.dataFolder = dataDir_;
    if (options_.mode == RunMode::Headless) {
        // The virtual clock does not wait, so a run waiting for an answer
        // used to spin through frames by the million. Each frame now first
        // sleeps on the transfers in flight, at most a frame's time: a
        // frame is still 1/60 s of virtual time, and scenario timings stay
        // as they were.
        env.frame = [this] {
            http_->waitForActivity(kHeadlessWaitMs);
            engine_->step();
            return true;
        };
    }
    return env;
}

int App::run() { return options_.mode == RunMode::Headless ? runHeadless() : runWindow(); }

int App::runHeadless() {
    ScenarioRunner runner = ArCommands::withArCommands(makeRunner(), *engine_);
    // Without a script: start the first scene, one frame, done (a smoke run).
    ScenarioOutcome outcome = options_.scriptFile ? runner.runFile(*options_.scriptFile) : runner.run("frames 1");
    for (const std::string& failure : outcome.failures) std::cerr << failure << '\n';
    return outcome.exitCode();
}

// With a script the window shows the scenario as it runs; without one it runs
// until the user closes it.
int App::runWindow() {
    auto frame = [this] {
        if (!window_->pumpEvents(*engine_, *input_)) return false;
        engine_->step();
        window_->waitForNextFrame();
        return true;
    };
    if (options_.scriptFile) {
        ScenarioEnvironment env = scenarioEnvironment();
        env.frame = frame;
        ScenarioOutcome outcome = ArCommands::withArCommands(ScenarioRunner(env), *engine_).runFile(*options_.scriptFile);
        for (const std::string& failure : outcome.failures) std::cerr << failure << '\n';
        return outcome.exitCode();
    }
    while (frame()) {
    }
    return 0;
}

}  // namespace korva
