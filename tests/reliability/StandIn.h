#pragma once
// The stand-in service in this process with a small catalogue of its own,
// and one start of the app in-process on a data folder that outlives it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/device/ScriptedDevice.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/UiSystem.h"
#include "tools/service/Server.h"

namespace korva::test {

// Two categories (one laminate, one carpet) and three coverings (one
// texture, five textures, carpet) with small drawn pictures. `zeit` holds
// each entry's time stamp by name; the server time is the largest.
struct SmallCatalogue {
    std::map<std::string, std::int32_t> zeit;

    SmallCatalogue();
    std::vector<std::string> names() const;
    std::unique_ptr<service::Catalogue> build() const;
    // Every file a finished load leaves in the picture folder, relative to it.
    static std::vector<std::string> expectedFiles();
};

// One stand-in server; stopping it ends every hanging answer, so each run
// gets its own.
std::unique_ptr<service::Server> startServer(const SmallCatalogue& catalogue);

class AppStart {
public:
    AppStart(const std::filesystem::path& data, const std::string& baseUrl);
    ~AppStart();

    void start();
    bool runUntil(const std::function<bool()>& holds, double seconds);
    bool panelShown();
    bool press(const std::string& handler);
    const std::string& scene() const { return engine_->sceneName(); }
    Preferences& prefs() { return *prefs_; }

private:
    std::filesystem::path data_;
    Settings settings_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<DataFolder> files_;
    ScriptedDevice device_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<Engine> engine_;
    Input input_;
    UiSystem ui_;
};

// Every .jpg below `folder` that is not a temporary file of a write, with
// whether it decodes whole.
std::map<std::string, bool> jpegFiles(const std::filesystem::path& folder);

}  // namespace korva::test
