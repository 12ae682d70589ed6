#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/device/ScriptedDevice.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/UiSystem.h"

namespace korva {

struct LoadStep;
class Initialisation;
class CheckingData;
class LoadAhead;
}

namespace korva::test {

// One start of the app in-process, on a data folder that outlives it: the
// real preferences file, data folder, HTTP client over loopback, the
// scripted device and the UI system; the scenes "01_CheckData" and
// "02_LoadData" as the app builds them and a bare "03_Home" to arrive at.
// A new session on the same folder is the next start of the app.
class AppSession {
public:
    AppSession(const std::filesystem::path& data, const std::string& serviceBaseUrl,
               HttpClient::Options http = shortTimeouts());
    ~AppSession();

    // Transfers that hang give up after two seconds here, so a test of a
    // hanging service stays short; everything else is the app's default.
    static HttpClient::Options shortTimeouts();

    void start(const std::string& scene = "01_CheckData");
    // What the app does at its start before the renderer: the load begun
    // ahead when the stored state makes it certain; null when it is not.
    LoadAhead* startLoadAhead();
    // Steps frames until `holds` or `seconds` of real time have passed.
    bool runUntil(const std::function<bool()>& holds, double seconds = 30);
    bool runUntilScene(const std::string& name, double seconds = 30);
    // Runs until the app is home (true) or until it waits for an answer to
    // the yes/no panel (false); fails the test on a timeout.
    bool runToHomeOrQuestion(double seconds = 30);
    bool panelShown();
    // The button's click as the user makes it; false when it is not there
    // or hidden.
    bool press(const std::string& handler);
    // Start, say yes if asked, run until home.
    void loadThrough(double seconds = 60);

    Engine& engine() { return *engine_; }
    Preferences& prefs() { return *prefs_; }
    ScriptedDevice& device() { return device_; }
    Initialisation* loader();
    // Follows every step of the bar from the loader's first frame on: a load
    // adopted whole can end in the frame its scene starts, before a hook set
    // once the scene is there would see anything.
    void followLoaderSteps(std::function<void(const LoadStep&)> onStep);
    CheckingData* checker();
    const std::string& scene() const { return engine_->sceneName(); }
    std::string picturePath(const std::string& name) const;

private:
    std::filesystem::path data_;
    Settings settings_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<DataFolder> files_;
    ScriptedDevice device_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<LoadAhead> ahead_;
    std::unique_ptr<Engine> engine_;
    Input input_;
    UiSystem ui_;
};

}  // namespace korva::test
