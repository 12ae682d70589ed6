// Long use of the headless app in-process (null renderer): many scene
// switches, then many random taps on the planks of the editor. Leaks are
// the sanitizer build's to find; here no error line may appear and the
// plank patch must stay well-formed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "Fuzz.h"
#include "StandIn.h"
#include "app/App.h"
#include "editor/Bodenverlegung.h"
#include "editor/DielenCollider.h"
#include "editor/Dielenliste.h"
#include "editor/SceneController_04.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;
using Zustand = Dieleneigenschaften::Dielenzustand;

std::string errorLines(std::size_t since) {
    std::string out;
    for (const auto& line : Log::since(since)) {
        if (line.level == LogLevel::Error) out += "\n  " + line.text;
    }
    return out;
}

class HeadlessApp : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("korva-reliability-soak-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        server_ = startServer(catalogue_);
        ASSERT_NE(server_, nullptr);
        std::ofstream(root_ / "settings.json") << R"({"catalogueBaseUrl": ")" << server_->baseUrl() << "\"}\n";
        AppOptions options;
        options.mode = RunMode::Headless;
        options.dataDir = root_ / "data";
        options.settingsFile = root_ / "settings.json";
        options.logFile = root_ / "log.txt";
        options.renderer = RendererKind::Null;
        options.size = glm::ivec2{180, 320};
        app_ = std::make_unique<App>(options);
        auto error = app_->start();
        ASSERT_FALSE(error.has_value()) << *error;
    }
    void TearDown() override {
        app_.reset();
        if (server_) server_->stop();
        fs::remove_all(root_);
    }
    Engine& engine() { return app_->engine(); }

    fs::path root_;
    SmallCatalogue catalogue_;
    std::unique_ptr<service::Server> server_;
    std::unique_ptr<App> app_;
};

TEST_F(HeadlessApp, ThousandSceneSwitchesLogNoError) {
    const std::vector<std::string> scenes = {"01_CheckData", "02_LoadData", "03_Home", "03.2_NichtImplementiert",
                                             "03.3_Rechtliches", "03.4_Heimwerkerblog", "04_EditorScene"};
    const int switches = scaledCount(1000, 5);
    Fuzz fuzz(runSeed() + 300);
    std::size_t since = Log::nextSequence();
    for (int i = 0; i < switches; ++i) {
        const std::string& name = fuzz.pick(scenes);
        ASSERT_TRUE(engine().loadScene(name)) << name;
        for (int f = 0, n = static_cast<int>(fuzz.between(1, 4)); f < n; ++f) engine().step();
        std::string errors = errorLines(since);
        ASSERT_TRUE(errors.empty()) << "switch " << i << " to " << name << " logged errors:" << errors;
    }
}

// Every empty slot touches a laid plank or the centre; every laid plank has
// all four neighbours as cells (the centre excepted); no name twice.
void expectWellFormed(Dielenliste& grid, const std::string& where) {
    std::map<std::string, Zustand> cells;
    for (const auto& d : grid.Dielen) {
        ASSERT_TRUE(cells.emplace(d.Dielenname, d.DielenzustandderDiele).second) << where << ": " << d.Dielenname << " twice";
        ASSERT_NE(d.Dielenname, "0_0") << where;
    }
    for (const auto& [name, state] : cells) {
        auto pos = Dieleneigenschaften::parseCellName(name);
        ASSERT_TRUE(pos) << where << ": " << name;
        bool touches = false;
        for (const auto& n : Dieleneigenschaften::neighbourNames(*pos)) {
            if (!n) continue;
            auto it = cells.find(*n);
            if (state == Zustand::platziert) {
                EXPECT_TRUE(*n == "0_0" || it != cells.end()) << where << ": plank " << name << " lacks " << *n;
            }
            touches |= *n == "0_0" || (it != cells.end() && it->second == Zustand::platziert);
        }
        if (state == Zustand::unsichtbar) {
            EXPECT_TRUE(touches) << where << ": empty slot " << name << " touches nothing";
        }
    }
    for (const char* keep : {"1_0", "0_1", "0_-1", "-1_0"}) {
        EXPECT_TRUE(cells.count(keep)) << where << ": " << keep;
    }
}

TEST_F(HeadlessApp, TenThousandRandomPlankTapsKeepThePatchWellFormed) {
    // Every tap runs a full pass of the grid (five texture files read anew), so
    // the sanitizer build takes a twentieth.
    const int taps = scaledCount(10000, 20);
    Fuzz fuzz(runSeed() + 301);
    ASSERT_TRUE(engine().loadScene("04_EditorScene"));
    engine().step();
    engine().step();
    SceneObject* controller = engine().scene().find("04_SceneController");
    ASSERT_NE(controller, nullptr);
    auto* mode = controller->getComponent<SceneController_04>();
    auto* floor = controller->getComponent<Bodenverlegung>();
    ASSERT_TRUE(mode && floor && floor->Dielen);
    mode->aktState = SettingsProvider::State::EDIT;
    floor->Changes = true;
    // The taps come where the patch is seen, in the middle of the view, not
    // on the controls along the edges.
    ASSERT_NE(engine().input(), nullptr);
    engine().input()->mouseMove({90, 160});
    engine().step();

    std::size_t since = Log::nextSequence();
    std::size_t largest = 0;
    for (int i = 0; i < taps; ++i) {
        // Mostly cells of the patch, now and then the centre plank.
        std::vector<SceneObject*> cells = engine().scene().findAllWithTag("DefaultDiele");
        ASSERT_FALSE(cells.empty());
        SceneObject* cell = fuzz.pick(cells);
        SceneObject* frame = cell->findChild("boundryBox");
        ASSERT_NE(frame, nullptr) << cell->name();
        auto* handler = frame->getComponent<DielenCollider>();
        ASSERT_NE(handler, nullptr) << cell->name();
        ASSERT_EQ(mode->aktState, SettingsProvider::State::EDIT) << "tap " << i;
        ASSERT_FALSE(handler->IsPointerOverUIObject()) << "tap " << i << ": the pointer rests on a control";
        // The tap may take the plank away: its object is gone after the step.
        const std::string tapped = cell->name();
        handler->OnMouseDown();
        engine().step();
        largest = std::max(largest, floor->Dielen->Dielen.size());
        if (i % 50 == 0 || i == taps - 1) {
            expectWellFormed(*floor->Dielen, "tap " + std::to_string(i) + " on " + tapped);
            std::string errors = errorLines(since);
            ASSERT_TRUE(errors.empty()) << "tap " << i << " logged errors:" << errors;
            if (HasFailure()) return;
        }
    }
    // The random walk must have grown the patch, or the taps did nothing.
    EXPECT_GT(largest, 8u);
}

}  // namespace
}  // namespace korva::test
