#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/App.h"
#include "platform/engine/Log.h"

namespace korva::test {

// The real headless app (null renderer, 1080 x 1920) with a settings file of
// the test's own. The scenes the shell switches to but does not build are
// replaced by empty stand-ins, so the shell's switches are seen without the
// start-up check, the editor or the favourites doing their own work.
class ShellFixture : public ::testing::Test {
protected:
    struct Addresses {
        std::string legalBaseUrl = "https://recht.korva.example";
        std::string blogUrl = "https://blog.korva.example/";
    };

    void startApp(const Addresses& addresses, const std::string& startScene = {});
    ScenarioOutcome run(const std::string& script);
    // Warnings logged since startApp returned.
    std::vector<std::string> warnings() const;
    std::filesystem::path dir() const { return dir_; }
    std::string readFile(const std::filesystem::path& file) const;

    void TearDown() override { app.reset(); }

    std::unique_ptr<App> app;

private:
    std::filesystem::path dir_;
    std::size_t logStart_ = 0;
};

// The scenes of other parts of the app that the shell leads to.
inline const std::vector<std::string> kForeignScenes = {"01_CheckData", "02_LoadData", "03.1_Favoriten",
                                                        "04_EditorScene", "04.1_Kategorien"};

}  // namespace korva::test
