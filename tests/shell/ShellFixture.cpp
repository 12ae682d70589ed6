/*
 * Starts a headless app for one test, plays scripts against it and reads back its log and files.
 * startApp comes first: it creates the app that run() uses and sets the log mark from which
 * warnings() counts. Each test has a directory named after it, wiped at the start and not at the
 * end, so its files can be looked at after a failure.
 */
#include "ShellFixture.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace korva::test {

void ShellFixture::startApp(const Addresses& addresses, const std::string& startScene) {
    Log::setSink(nullptr);
    Log::clear();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised tests carry slashes in their names, which would nest directories: suite P/S
    // with test T/0 becomes P_S_T_0.
    for (char& ch : name)
        if (ch == '/') ch = '_';
    dir_ = std::filesystem::path(KORVA_BINARY_DIR) / "test-output" / "shell" / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);

    nlohmann::json settings = {{"legalBaseUrl", addresses.legalBaseUrl}, {"blogUrl", addresses.blogUrl}};
    std::ofstream(dir_ / "settings.json") << settings.dump();

    AppOptions options;
    options.mode = RunMode::Headless;
    options.dataDir = dir_ / "data";
    options.settingsFile = dir_ / "settings.json";
    options.renderer = RendererKind::Null;
    options.size = glm::ivec2{1080, 1920};
    // An empty name keeps the start scene that AppOptions sets by itself.
    if (!startScene.empty()) options.startScene = startScene;
    app = std::make_unique<App>(options);
    auto error = app->start();
    ASSERT_FALSE(error) << *error;
    for (const std::string& scene : kForeignScenes)
        app->engine().registerScene(scene, [](Scene& s) { s.create("Platzhalter"); });
    // Taken last, so lines logged by start() and the registrations stay out of warnings().
    logStart_ = Log::nextSequence();
}

ScenarioOutcome ShellFixture::run(const std::string& script) {
    // Each call gets a new runner on the same app, so a later script goes on from the scene the
    // earlier one left.
    ScenarioRunner runner = app->makeRunner();
    return runner.run(script);
}

std::vector<std::string> ShellFixture::warnings() const {
    std::vector<std::string> out;
    for (const LogLine& line : Log::since(logStart_))
        if (line.level == LogLevel::Warning) out.push_back(line.text);
    return out;
}

std::string ShellFixture::readFile(const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace korva::test
