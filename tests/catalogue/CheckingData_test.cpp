/*
 * Runs the start-up check of a whole app session against a real service process and checks the
 * scene it ends in and the preferences it leaves. A table covers network, earlier load, newer
 * entries and the answer given. Each case shares one data folder between two sessions: the first,
 * if wanted, loads everything, then entries are touched on the service, and the second makes the
 * decision. That order matters, since an entry touched before the first load would no longer be
 * newer. Two further tests cover the parsing of the server time and a declined question.
 */
#include "catalogue/CheckingData.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppSession.h"
#include "CatalogueFixture.h"
#include "support/ServiceProcess.h"
#include "platform/engine/Log.h"

using namespace korva;
using namespace korva::test;
namespace fs = std::filesystem;

namespace {

fs::path outputDir(const std::string& name) { return fs::path(KORVA_BINARY_DIR) / "test-output" / "catalogue" / name; }

// The newest "zeit" of the small catalogue, and so the service's time.
constexpr int kServerTime = 190;

enum class Answer { None, Yes, No };

struct DecisionCase {
    // Names both the test and its data folder, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    bool network;
    bool installed;                  // a whole load has finished before, at the server's time
    std::vector<std::string> touch;  // entries made newer on the service
    bool panel;                      // the question is expected
    Answer answer;
    const char* scene;               // where the app ends up
    int neueAktualisierung;          // 0: never written
};

class StartupDecision : public ::testing::TestWithParam<DecisionCase> {
protected:
    static void SetUpTestSuite() {
        Log::setSink(nullptr);
        // The process id keeps test processes running side by side out of each other's catalogue.
        // The cases of one process share the folder, so each relies on its new service starting at
        // 190 again, whatever an earlier case touched.
        CatalogueFixture::small(outputDir("decision-catalogue-" + std::to_string(::getpid())));
    }
};

TEST_P(StartupDecision, GoesWhereTheTableSays) {
    const DecisionCase& c = GetParam();
    ServiceProcess service({"--catalogue", outputDir("decision-catalogue-" + std::to_string(::getpid())).string()});
    ASSERT_TRUE(service.running()) << service.startError();
    fs::path data = outputDir(std::string("decision-") + c.name);
    fs::remove_all(data);
    // The block ends the first session before the second opens the same folder.
    if (c.installed) {
        AppSession first(data, service.baseUrl());
        first.loadThrough();
        ASSERT_EQ(first.prefs().getInt("LetzteAktualisierung"), kServerTime);
    }
    for (const auto& name : c.touch) ASSERT_TRUE(service.touch(name)) << name;

    AppSession app(data, service.baseUrl());
    // Stop at the loader's door: what it does is another test's.
    app.engine().registerScene("02_LoadData", [](Scene&) {});
    app.device().setNetwork(c.network);

    app.start();
    // Without a question the check sets a pending scene by itself; with one it waits for a button,
    // so either ends the wait.
    ASSERT_TRUE(app.runUntil([&] { return app.engine().pendingScene() || app.panelShown(); }))
        << "no decision; scene " << app.scene();
    EXPECT_EQ(app.panelShown(), c.panel);
    if (c.answer != Answer::None) {
        EXPECT_TRUE(app.press(c.answer == Answer::Yes ? "Checkbox_Ja" : "Checkbox_Nein"));
    } else {
        EXPECT_FALSE(app.press("Checkbox_Ja")) << "a hidden panel's button cannot be pressed";
    }
    ASSERT_TRUE(app.runUntilScene(c.scene)) << "in " << app.scene();

    // Offline with a newer "Laminat" this is still the 190 of the first load. After yes to two
    // touched entries it is 192, as each touch adds one.
    EXPECT_EQ(app.prefs().getInt("neueAktualisierung"), c.neueAktualisierung);
    bool loading = std::string(c.scene) == "02_LoadData";
    // The loader is replaced here, so on a first installation the 1 is already set before it runs.
    EXPECT_EQ(app.prefs().getInt("ErsteInstallation"), c.installed || loading ? 1 : 0);
    // Only a finished load moves the last load's time.
    EXPECT_EQ(app.prefs().getInt("LetzteAktualisierung"), c.installed ? kServerTime : 0);
    EXPECT_TRUE(fs::is_directory(data / "KORVA_Pictures")) << "the picture folder is made at every start";
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupDecision,
    ::testing::Values(
        DecisionCase{"NoNetworkFirstInstallation", false, false, {}, false, Answer::None, "03_Home", 0},
        DecisionCase{"NoNetworkWithNewerData", false, true, {"Laminat"}, false, Answer::None, "03_Home", kServerTime},
        DecisionCase{"FirstInstallationLoadsWithoutAsking", true, false, {}, false, Answer::None, "02_LoadData",
                     kServerTime},
        DecisionCase{"NothingNewerGoesHome", true, true, {}, false, Answer::None, "03_Home", kServerTime},
        DecisionCase{"NewerCategoryOnlyYes", true, true, {"Laminat"}, true, Answer::Yes, "02_LoadData",
                     kServerTime + 1},
        DecisionCase{"NewerCoveringOnlyNo", true, true, {"Letzter"}, true, Answer::No, "03_Home", kServerTime},
        DecisionCase{"NewerInBothYes", true, true, {"Parkett", "Fuenf Alles"}, true, Answer::Yes, "02_LoadData",
                     kServerTime + 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupCheck, ServerTimeSkipsItsFirstCharacter) {
    struct Case {
        std::string body;
        int expected;
    };
    // The byte order mark is three bytes but counts as one character, so 190 stays whole, while
    // "123" loses its 1. A rest that is no whole number gives 0. The literal is split because the
    // hex escape would otherwise take in the digits after it.
    for (const Case& c : {Case{"x123", 123}, Case{"123", 23}, Case{"\xEF\xBB\xBF" "190", 190}, Case{"", 0},
                          Case{"x12.5", 0}, Case{"x", 0}})
        EXPECT_EQ(CheckingData::SetActuallTimeStamp(c.body), c.expected) << "'" << c.body << "'";
}

// Pressing no changes nothing, so the same question comes at the next start.
TEST(StartupCheck, DeclinedQuestionComesAgain) {
    Log::setSink(nullptr);
    fs::path catalogue = outputDir("declined-catalogue");
    CatalogueFixture::small(catalogue);
    ServiceProcess service({"--catalogue", catalogue.string()});
    ASSERT_TRUE(service.running()) << service.startError();
    fs::path data = outputDir("declined");
    fs::remove_all(data);
    {
        AppSession first(data, service.baseUrl());
        first.loadThrough();
    }
    ASSERT_TRUE(service.touch("Ohne Drei"));
    // Both rounds use the same data folder and service, so the second start sees just what the
    // first no left behind.
    for (int start = 0; start < 2; ++start) {
        AppSession app(data, service.baseUrl());
        app.start();
        // False means the question came up; true would mean the app went home without asking.
        ASSERT_FALSE(app.runToHomeOrQuestion()) << "start " << start << " did not ask";
        EXPECT_TRUE(app.press("Checkbox_Nein"));
        ASSERT_TRUE(app.runUntilScene("03_Home"));
        EXPECT_EQ(app.prefs().getInt("LetzteAktualisierung"), kServerTime);
    }
}

}  // namespace
