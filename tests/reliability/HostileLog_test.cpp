// The whole app against a catalogue whose names and addresses try to forge
// log lines, and on log files it cannot write: every line of the file stays
// one line of the app's own, the previous run's file is kept, and a log that
// cannot be written never stops the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "StandIn.h"
#include "app/App.h"
#include "platform/engine/Log.h"
#include "tools/service/Server.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HostileLog : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        root_ = fs::temp_directory_path() / ("korva-reliability-log-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        std::ofstream(root_ / "kaputt.jpg") << "kein Bild";

        // A title and addresses with line breaks and a terminal escape, each
        // followed by what a forged line would say.
        json categories = json::array({{{"id", "1"}, {"category", "Laminat"}, {"title", "Laminat"},
                                        {"imgurl", "ftp://127.0.0.1/k\r\n[error] Kategorie gefälscht"},
                                        {"zeit", "1000"}}});
        json coverings = json::array({
            {{"bodenbelag_id", 1}, {"bodenbelag_name", "Eiche\n[error] Titel gefälscht"},
             {"bodenbelag_title", "Eiche\n[error] Titel gefälscht"}, {"bodenbelag_description", "x"},
             {"bodenbelag_category", "1"}, {"bodenbelag_size_width", 1286}, {"bodenbelag_size_height", "194"},
             {"bodenbelag_detail_img_url", "/bilder/kaputt.jpg"}, {"bodenbelag_textur", "0"}, {"zeit", 1000}},
            {{"bodenbelag_id", 2}, {"bodenbelag_name", "Buche"}, {"bodenbelag_title", "Buche"},
             {"bodenbelag_description", "x"}, {"bodenbelag_category", "1"}, {"bodenbelag_size_width", 1286},
             {"bodenbelag_size_height", "194"}, {"bodenbelag_detail_img_url", "gopher://x/\x1b]0;titel\x07\n[info] Adresse gefälscht"},
             {"bodenbelag_textur", "0"}, {"zeit", 1000}},
        });
        std::map<std::string, service::PictureSource> pictures = {{"/bilder/kaputt.jpg", {std::nullopt, root_ / "kaputt.jpg"}}};
        service::ServerOptions options;
        options.logSink = [](const std::string&) {};
        server_ = std::make_unique<service::Server>(
            std::make_unique<service::Catalogue>(categories, coverings, pictures, 1000), options);
        ASSERT_TRUE(server_->start(0));
        std::ofstream(root_ / "settings.json") << R"({"catalogueBaseUrl": ")" << server_->baseUrl() << "\"}\n";
    }
    void TearDown() override {
        app_.reset();
        if (server_) server_->stop();
        fs::remove_all(root_);
    }

    AppOptions options() const {
        AppOptions o;
        o.mode = RunMode::Headless;
        o.dataDir = root_ / "data";
        o.settingsFile = root_ / "settings.json";
        o.renderer = RendererKind::Null;
        o.size = glm::ivec2{180, 320};
        return o;
    }

    // One run of the app from the entry scene.
    void runApp(const AppOptions& o, const std::string& script) {
        app_ = std::make_unique<App>(o);
        auto error = app_->start();
        ASSERT_FALSE(error.has_value()) << *error;
        ScenarioOutcome outcome = app_->makeRunner().run(script);
        EXPECT_EQ(outcome.exitCode(), 0) << ::testing::PrintToString(outcome.failures);
        app_.reset();
    }

    fs::path root_;
    std::unique_ptr<service::Server> server_;
    std::unique_ptr<App> app_;
};

TEST_F(HostileLog, NamesFromTheNetworkNeverStartALineAndTheLastRunIsKept) {
    const fs::path log = root_ / "data" / "korva.log";
    // The first load: the start-up check, the loader, the home menu.
    runApp(options(), "until scene 03_Home timeout 60\n");
    const std::string first = fileText(log);
    // The forged texts did reach the log, escaped inside the app's own lines.
    EXPECT_NE(first.find("Eiche\\n[error] Titel gefälscht"), std::string::npos) << first;
    EXPECT_NE(first.find("ftp://127.0.0.1/k\\r\\n[error] Kategorie gefälscht"), std::string::npos) << first;
    EXPECT_NE(first.find("gopher://x/\\x1b]0;titel\\x07\\n[info] Adresse gefälscht"), std::string::npos) << first;
    std::istringstream lines(first);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_TRUE(line.starts_with("[info] ") || line.starts_with("[warning] ") || line.starts_with("[error] "))
            << line;
        EXPECT_FALSE(line.starts_with("[error] Titel") || line.starts_with("[error] Kategorie") ||
                     line.starts_with("[info] Adresse"))
            << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
    EXPECT_GT(count, 3);

    // The next start keeps this run's file whole beside its own.
    runApp(options(), "frames 2\n");
    EXPECT_EQ(fileText(root_ / "data" / "korva.log.1"), first);
    EXPECT_NE(fileText(log).find("App: start scene"), std::string::npos);
}

TEST_F(HostileLog, ALogThatCannotBeWrittenDoesNotStopTheStart) {
    for (const fs::path& path : {fs::path("/dev/full"), root_ / "kein Ordner" / "korva.log"}) {
        SCOPED_TRACE(path.string());
        AppOptions o = options();
        o.logFile = path;
        runApp(o, "frames 2\n");
        EXPECT_TRUE(Log::contains("Log: cannot write " + path.string()));
        Log::setSink(nullptr);
    }
}

}  // namespace
}  // namespace korva::test
