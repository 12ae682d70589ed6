// The whole app on a data folder whose preferences store another process
// holds locked: it starts after waiting a few seconds, shows the person one
// notice, works from what was stored, and leaves the file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/App.h"
#include "platform/engine/Log.h"
#include "platform/storage/Preferences.h"
#include "scenes/StorageNotice.h"

namespace korva::test {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, so two results can be compared exactly. A file that can't be opened
// gives an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LockedStore : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setSink(nullptr);
        root_ = fs::temp_directory_path() / ("korva-reliability-locked-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        store_ = root_ / "data" / "preferences.sqlite";
        // This connection closes when SetUp returns, before a test takes the lock, so it can't
        // stand in the way of lockStore.
        auto prefs = Preferences::open(store_.string());
        ASSERT_TRUE(prefs->writeBatch({PrefWrite::setInt("ErsteInstallation", 1), PrefWrite::setInt("Fav_Anzahl", 1),
                                       PrefWrite::setString("Fav_0", "Eiche Natur")}));
        // Nothing listens there: the home menu needs no service.
        std::ofstream(root_ / "settings.json") << R"({"catalogueBaseUrl": "http://127.0.0.1:9", "network": "unreachable"})";
    }
    void TearDown() override {
        // The app goes first, while its folder and the lock still exist. The lock may already be
        // null, as a test can release it itself.
        app_.reset();
        if (lock_) sqlite3_close(lock_);
        fs::remove_all(root_);
    }

    // Another process's connection that keeps the whole file to itself.
    void lockStore() {
        // Opened without the create flag, so a wrong path fails here and does not lock a new,
        // empty file.
        ASSERT_EQ(sqlite3_open_v2(store_.c_str(), &lock_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(lock_, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM prefs",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }

    // Builds a fresh App on the same folder, so a second call acts as the next start. Reset app_
    // before calling again: the new App is built before the assignment would destroy the old one.
    void startApp() {
        AppOptions options;
        options.mode = RunMode::Headless;
        options.dataDir = root_ / "data";
        options.settingsFile = root_ / "settings.json";
        options.logFile = root_ / "korva.log";
        options.renderer = RendererKind::Null;
        options.size = glm::ivec2{180, 320};
        options.startScene = "03_Home";
        app_ = std::make_unique<App>(options);
        auto error = app_->start();
        ASSERT_FALSE(error.has_value()) << *error;
    }

    fs::path root_;
    fs::path store_;
    sqlite3* lock_ = nullptr;
    std::unique_ptr<App> app_;
};

TEST_F(LockedStore, HomeTellsOnceAndTheStoreIsBackOnTheNextStart) {
    lockStore();
    // Taken before the app runs, so whatever the app might write, from start to shutdown, would
    // show in the comparison.
    const std::string before = fileText(store_);
    startApp();
    // After dismissing the notice the script leaves for another scene, so that the later return to
    // home is a real second entry and not the same visit.
    ScenarioOutcome first = app_->makeRunner().run(
        "frames 2\n"
        "expect active SpeicherHinweis true\n"
        "expect text \"SpeicherHinweis Meldung\" \"Einstellungen können gerade nicht gespeichert werden\"\n"
        "expect pref Fav_Anzahl 1\n"
        "expect pref Fav_0 \"Eiche Natur\"\n"
        "press SpeicherHinweis\n"
        "frames 2\n"
        "expect active SpeicherHinweis false\n"
        "press Press_Rechtliches\n"
        "until scene 03.3_Rechtliches timeout 10\n");
    EXPECT_EQ(first.exitCode(), 0) << ::testing::PrintToString(first.failures);
    // Back home later in the same run: the person has been told.
    app_->engine().loadScene("03_Home");
    ScenarioOutcome again = app_->makeRunner().run(
        "until scene 03_Home timeout 10\n"
        "frames 2\n"
        "expect active _1 true\n");
    EXPECT_EQ(again.exitCode(), 0) << ::testing::PrintToString(again.failures);
    // The scene is new, so the notice must not exist at all here, whereas after the press above it
    // was only inactive.
    EXPECT_EQ(app_->engine().scene().find(StorageNotice::kName), nullptr);
    // Ending the app first brings anything it writes on shutdown into the comparison.
    app_.reset();
    EXPECT_EQ(fileText(store_), before);
    EXPECT_NE(fileText(root_ / "korva.log").find(Preferences::kCannotSaveNotice), std::string::npos);

    sqlite3_close(lock_);
    // Cleared so that TearDown does not close the same connection twice.
    lock_ = nullptr;
    startApp();
    ScenarioOutcome next = app_->makeRunner().run(
        "frames 2\n"
        "expect active _1 true\n"
        "expect pref Fav_0 \"Eiche Natur\"\n");
    EXPECT_EQ(next.exitCode(), 0) << ::testing::PrintToString(next.failures);
    EXPECT_EQ(app_->engine().scene().find(StorageNotice::kName), nullptr);
}

}  // namespace
}  // namespace korva::test
