/*
 * Builds the app's parts in one process and steps the engine by hand, so a test can drive the
 * check and load scenes frame by frame. The constructor resets the process-wide state, opens the
 * stored data and hands the engine plain pointers to parts the session owns. A test then starts a
 * scene, runs until a condition holds and presses buttons by handler name. Hooks and a load begun
 * ahead have to be set up before the scene that uses them starts.
 */
#include "AppSession.h"

#include <gtest/gtest.h>

#include <chrono>

#include "catalogue/CatalogueClient.h"
#include "catalogue/CatalogueStatus.h"
#include "catalogue/LoadAhead.h"
#include "catalogue/CheckingData.h"
#include "catalogue/Initialisation.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "scenes/CheckDataScene.h"
#include "scenes/LoadDataScene.h"
#include "shell/SettingsProvider.h"

namespace korva::test {

HttpClient::Options AppSession::shortTimeouts() {
    HttpClient::Options o;
    o.connectTimeoutMs = 2000;
    o.stallTimeoutMs = 2000;
    return o;
}

// The folder is created but not emptied, so preferences and pictures of an earlier session on it
// are found again.
AppSession::AppSession(const std::filesystem::path& data, const std::string& serviceBaseUrl, HttpClient::Options http)
    : data_(data), settings_(Settings::fromJsonText(R"({"catalogueBaseUrl": ")" + serviceBaseUrl + R"("})")) {
    std::filesystem::create_directories(data_);
    // The process-wide state ends with the process; a new session is a new one.
    SettingsProvider::resetForTests();
    CatalogueStatus::resetForTests();
    prefs_ = Preferences::open((data_ / "preferences.sqlite").string());
    files_ = std::make_unique<DataFolder>(data_.string());
    http_ = std::make_unique<HttpClient>(http);
    engine_ = std::make_unique<Engine>(ClockMode::Virtual);
    // The services borrow these objects; the session keeps ownership and has to outlast the
    // engine's use of them.
    Services& s = engine_->services();
    s.prefs = prefs_.get();
    s.files = files_.get();
    s.http = http_.get();
    s.device = &device_;
    s.settings = &settings_;
    engine_->setInput(&input_);
    engine_->addSystem(&input_);
    engine_->addSystem(http_.get());
    engine_->addSystem(&ui_);
    engine_->registerScene(CheckDataScene::kName, CheckDataScene::build);
    engine_->registerScene(LoadDataScene::kName, LoadDataScene::build);
    engine_->registerScene("03_Home", [](Scene& scene) { scene.create("Home"); });
}

// Left to themselves, members go in reverse order of declaration, so input_ and ui_ would be
// destroyed before the engine that points to them.
AppSession::~AppSession() {
    // The scene's routines hold requests of the client: end them first.
    engine_.reset();
    ahead_.reset();
    http_.reset();
}

LoadAhead* AppSession::startLoadAhead() {
    ahead_ = LoadAhead::startIfCertain(*prefs_, *files_, CatalogueClient::serviceUrl(settings_), &device_,
                                       http_->options());
    return ahead_.get();
}

void AppSession::start(const std::string& scene) {
    engine_->loadScene(scene);
    engine_->step();
}

// The condition is tested before each frame, so one that already holds costs no step. The limit is
// real time although the engine's clock is virtual, because transfers over loopback take real
// time.
bool AppSession::runUntil(const std::function<bool()>& holds, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        engine_->step();
    }
    return true;
}

bool AppSession::runUntilScene(const std::string& name, double seconds) {
    return runUntil([&] { return engine_->sceneName() == name; }, seconds);
}

bool AppSession::panelShown() {
    SceneObject* panel = engine_->scene().find("CheckbockLoadNewData");
    // The panel can exist while hidden, so finding it is not enough.
    return panel && panel->activeInHierarchy();
}

bool AppSession::runToHomeOrQuestion(double seconds) {
    bool settled = runUntil([&] { return engine_->sceneName() == "03_Home" || panelShown(); }, seconds);
    EXPECT_TRUE(settled) << "neither home nor the question within " << seconds << " s; scene " << scene();
    // False also comes back after a timeout; the failed expectation above tells that case from the
    // question.
    return engine_->sceneName() == "03_Home";
}

bool AppSession::press(const std::string& handler) {
    Button* button = UiSystem::findButtonWithHandler(engine_->scene(), handler);
    return button && button->press();
}

// The limit applies to each of the two phases, so with 60 seconds a call may take up to 120.
void AppSession::loadThrough(double seconds) {
    start();
    if (!runToHomeOrQuestion(seconds)) {
        EXPECT_TRUE(press("Checkbox_Ja"));
    }
    EXPECT_TRUE(runUntilScene("03_Home", seconds)) << "stuck in " << scene();
}

Initialisation* AppSession::loader() { return engine_->scene().firstActiveComponent<Initialisation>(); }

void AppSession::followLoaderSteps(std::function<void(const LoadStep&)> onStep) {
    // The hook is set inside the build, right after the loader exists and before its first frame,
    // so this has to be called before the load scene starts.
    engine_->registerScene(LoadDataScene::kName, [onStep = std::move(onStep)](Scene& scene) {
        LoadDataScene::build(scene);
        if (auto* loader = scene.firstActiveComponent<Initialisation>()) loader->onStep = onStep;
    });
}
CheckingData* AppSession::checker() { return engine_->scene().firstActiveComponent<CheckingData>(); }

std::string AppSession::picturePath(const std::string& name) const {
    return (data_ / "KORVA_Pictures" / name).string();
}

}  // namespace korva::test
