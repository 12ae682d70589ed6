#pragma once
// A real engine with the services the browser grids use: the preferences
// file, the data folder with its picture folder, the app's assets, the HTTP
// client over loopback and settings pointing at a stand-in catalogue
// service that the fixture starts as a child process on a catalogue folder
// of the test's own. Header-only, so the favourites tests share it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/ShowBodenbelaege.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Assets.h"
#include "platform/ui/RectTransform.h"
#include "shell/SettingsProvider.h"
#include "support/ServiceProcess.h"

namespace korva::test {

// The stand-in service serving a catalogue folder of the test's own.
class CatalogueService : public ServiceProcess {
public:
    CatalogueService(const std::filesystem::path& catalogue, const std::vector<std::string>& extra)
        : ServiceProcess(arguments(catalogue, extra)) {}
    const std::string& error() const { return startError(); }

private:
    static std::vector<std::string> arguments(const std::filesystem::path& catalogue,
                                              const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--catalogue", catalogue.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

// A JSON array even of one element (a braced single element would be the
// element itself).
inline nlohmann::json list(std::vector<nlohmann::json> items) { return nlohmann::json(std::move(items)); }

inline nlohmann::json category(const nlohmann::json& id, const std::string& name) {
    return {{"id", id}, {"category", name}, {"zeit", 100}, {"category_picture", "/bilder/k.jpg"}};
}

inline nlohmann::json covering(const std::string& name, const nlohmann::json& categoryId, int width = 1200,
                               int height = 190, int id = 1) {
    return {{"bodenbelag_id", id},
            {"bodenbelag_name", name},
            {"bodenbelag_title", name},
            {"bodenbelag_description", "Beschreibung " + name},
            {"bodenbelag_category", categoryId},
            {"bodenbelag_size_width", width},
            {"bodenbelag_size_height", height},
            {"zeit", 200}};
}

class BrowserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        Log::clear();
        SettingsProvider::resetForTests();
        static int counter = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("korva_browser_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "data" / "KORVA_Pictures");
        files_ = std::make_unique<DataFolder>((root_ / "data").string());
        prefs_ = Preferences::open((root_ / "prefs.sqlite").string());
        Services& s = engine.services();
        s.files = files_.get();
        s.prefs = prefs_.get();
        s.assets = &assets_;
        s.http = &http_;
        engine.addSystem(&http_);
        for (const char* name : {"03_Home", "03.1_Favoriten", "04_EditorScene", "04.1_Kategorien"})
            engine.registerScene(name, [](Scene&) {});
    }
    void TearDown() override {
        engine.removeSystem(&http_);
        SettingsProvider::resetForTests();
        std::filesystem::remove_all(root_);
    }

    // Serves these two lists; `extra` are further service options (faults).
    void serve(const nlohmann::json& categories, const nlohmann::json& coverings,
               const std::vector<std::string>& extra = {}) {
        auto dir = root_ / ("catalogue_" + std::to_string(++catalogues_));
        std::filesystem::create_directories(dir / "bilder");
        std::ofstream(dir / "kategorie.json") << categories.dump();
        std::ofstream(dir / "bodenbelag.json") << coverings.dump();
        service_.reset();
        service_ = std::make_unique<CatalogueService>(dir, extra);
        ASSERT_TRUE(service_->running()) << service_->error();
        settings_ = Settings::fromJsonText(R"({"catalogueBaseUrl": ")" + service_->baseUrl() + R"("})");
        engine.services().settings = &settings_;
    }

    // Steps frames until `holds`, for at most `seconds` of real time.
    bool runUntil(const std::function<bool()>& holds, double seconds = 15) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine.step();
            ::usleep(500);
        }
        return true;
    }
    bool runUntilLog(const std::string& prefix, double seconds = 15) {
        return runUntil([&] {
            for (const auto& line : Log::all())
                if (line.text.rfind(prefix, 0) == 0) return true;
            return false;
        }, seconds);
    }

    std::string pictureFolder() const { return (root_ / "data" / "KORVA_Pictures").string() + "/"; }
    void writePicture(const std::string& name, int width, int height) {
        DecodedImage image;
        image.width = width;
        image.height = height;
        image.rgba.assign(static_cast<std::size_t>(width * height * 4), 180);
        auto bytes = encodeJpeg(image, 75);
        ASSERT_TRUE(bytes.has_value());
        ASSERT_TRUE(DataFolder::writeFileAtomic(pictureFolder() + name + ".jpg", *bytes));
    }

    std::size_t countLog(const std::string& text, LogLevel level) const {
        std::size_t n = 0;
        for (const auto& line : Log::all()) n += line.text == text && line.level == level;
        return n;
    }
    bool logged(const std::string& text, LogLevel level) const { return countLog(text, level) > 0; }

    // Children of a grid that are still alive and shown.
    static std::vector<SceneObject*> cells(const SceneObject& grid) {
        std::vector<SceneObject*> out;
        for (SceneObject* c : grid.children())
            if (c->activeSelf() && !c->destroyPending()) out.push_back(c);
        return out;
    }
    static glm::vec3 localOf(SceneObject& o) { return RectTransform::of(o).localPosition(); }
    static float heightOf(SceneObject& o) { return RectTransform::of(o).sizeDelta().y; }

private:
    // Declared before the engine: its scene's routines hold transfers and
    // must go first.
    std::filesystem::path root_;
    int catalogues_ = 0;
    std::unique_ptr<DataFolder> files_;
    std::unique_ptr<Preferences> prefs_;
    Assets assets_;
    HttpClient http_;

protected:
    Settings settings_;
    std::unique_ptr<CatalogueService> service_;
    Engine engine;
};

inline void expectAt(SceneObject& o, glm::vec2 expected, const std::string& what) {
    glm::vec3 p = RectTransform::of(o).localPosition();
    EXPECT_NEAR(p.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(p.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(p.z, 0.0f, 1e-3f) << what;
}

}  // namespace korva::test
