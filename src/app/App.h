#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppOptions.h"
#include "ScenarioRunner.h"

namespace korva {

class Engine;
class Input;
class Preferences;
class DataFolder;
class Settings;
class Device;
class ScriptedDevice;
class RenderSystem;
class PressSystem;
class DeviceTickSystem;
class DesktopWindow;
class Assets;
class UiSystem;
class HttpClient;
class LoadAhead;
namespace ar {
class Engine;
}

// The whole app: resolves the folders, loads the settings, assembles the
// services and the engine systems, registers the scenes and runs either the
// window loop or a headless scenario.
class App {
public:
    explicit App(AppOptions options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Everything up to the first frame. An error text (the caller prints it
    // and exits with 2) when the app cannot run: no display for a window, a
    // settings file that does not load, no data folder, no renderer, an
    // unknown start scene.
    std::optional<std::string> start();

    // The window loop until closed, or the headless scenario. The exit code.
    int run();

    // A runner on this app, for main() and for tests that drive it in-process.
    ScenarioRunner makeRunner();

    Engine& engine() { return *engine_; }
    const std::string& dataFolder() const { return dataDir_; }
    const std::string& firstScene() const { return firstScene_; }

    static bool displayAvailable();
    // --write-marker: the printable marker at the settings' markerSize; the exit code.
    static int writeMarker(const AppOptions& options);

private:
    ScenarioEnvironment scenarioEnvironment();
    std::optional<std::string> prepareDataFolder();
    std::optional<std::string> openLog();
    std::optional<std::string> loadSettings();
    std::optional<std::string> createRenderer();
    std::optional<std::string> chooseFirstScene();
    void assembleServices();
    void startLoadAhead();
    void addSystems();
    void installCamera();
    int runHeadless();
    int runWindow();

    AppOptions options_;
    std::string dataDir_;
    std::string firstScene_;
    bool ownsLogFile_ = false;

    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Assets> assets_;
    std::unique_ptr<DataFolder> files_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<HttpClient> http_;
    // A first load that comes unasked, begun before the renderer; the
    // loader adopts it, the check cancels it when it goes offline.
    std::unique_ptr<LoadAhead> loadAhead_;
    std::unique_ptr<Device> device_;
    ScriptedDevice* scriptedDevice_ = nullptr;  // device_ when headless
    std::unique_ptr<ar::Engine> camera_;          // the camera backend, when --camera asked for it
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<UiSystem> ui_;
    std::unique_ptr<PressSystem> press_;
    std::unique_ptr<DeviceTickSystem> deviceTick_;
    std::unique_ptr<RenderSystem> headlessRenderer_;
    std::unique_ptr<DesktopWindow> window_;  // owns the window build's renderer
    RenderSystem* renderer_ = nullptr;
};

}  // namespace korva
