/*
 * Checks what a freshly reset settings singleton holds and that scene switches leave it alone. The
 * first test reads the values straight after a reset; the second changes them, drives the headless
 * app by script and compares them afterwards. Both work on one process-wide object, so each begins
 * with a reset, and the one that changes it ends with one too.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "shell/SettingsProvider.h"

using namespace korva;
using namespace korva::test;

namespace {

TEST(SettingsProvider, StartsWithTheDefaultCoveringOpenLockAndNoFavourites) {
    SettingsProvider::resetForTests();
    const SettingsProvider& s = SettingsProvider::GetInstance();
    EXPECT_EQ(s.aktKategorie, "1");
    EXPECT_EQ(s.aktTitle, "Solvara Eiche Caucasus");
    EXPECT_EQ(s.aktX, 1286);
    EXPECT_EQ(s.aktY, 194);
    EXPECT_TRUE(s.moveState);
    EXPECT_FALSE(s.onStateChange);
    EXPECT_TRUE(s.SPDielen.empty());
    EXPECT_TRUE(s.SPplatzierteDielen.empty());
    EXPECT_TRUE(s.SPunsichtbareDielen.empty());
    EXPECT_TRUE(s.SPFavoriten.empty());
    EXPECT_EQ(s.AnzahlFavoriten, 0);
    EXPECT_EQ(&SettingsProvider::GetInstance(), &s);
}

// The app state is what outlives the scenes: walking through every shell
// scene and back must leave a chosen covering, the lock and the favourites
// exactly as they were, in the same object.
TEST_F(ShellFixture, TheAppStateOutlivesEveryShellSceneSwitch) {
    SettingsProvider::resetForTests();
    SettingsProvider& s = SettingsProvider::GetInstance();
    s.aktKategorie = "4";
    s.aktTitle = "Teppich Nordwind";
    s.aktX = 995;
    s.aktY = 1072;
    s.moveState = false;
    s.SPFavoriten.push_back("Teppich Nordwind");
    s.AnzahlFavoriten = 1;
    const auto* favourites = &s.SPFavoriten;

    startApp({});
    ScenarioOutcome outcome = run(
        "frames 2\n"  // entry scene -> start-up check stand-in
        "expect scene 01_CheckData\n");
    ASSERT_EQ(outcome.exitCode(), 0);
    app->engine().loadScene("03_Home");
    // Three pages are opened and closed in turn; the closing expect shows that the last one led
    // back to 03_Home.
    outcome = run(
        "frames 1\n"
        "press Press_Rechtliches\nframes 1\npress Close_Rechtliches\nframes 1\n"
        "press Press_Heimwerkerblog\nframes 1\npress Close_Heimwerkerblog\nframes 1\n"
        "press Press_Hilfe\nframes 1\npress close_Hilfe\nframes 1\n"
        "expect scene 03_Home\n");
    ASSERT_EQ(outcome.exitCode(), 0) << (outcome.failures.empty() ? "" : outcome.failures[0]);

    EXPECT_EQ(&SettingsProvider::GetInstance(), &s);
    EXPECT_EQ(s.aktKategorie, "4");
    EXPECT_EQ(s.aktTitle, "Teppich Nordwind");
    EXPECT_EQ(s.aktX, 995);
    EXPECT_EQ(s.aktY, 1072);
    EXPECT_FALSE(s.moveState);
    EXPECT_EQ(&s.SPFavoriten, favourites);
    EXPECT_EQ(s.SPFavoriten, std::vector<std::string>{"Teppich Nordwind"});
    EXPECT_EQ(s.AnzahlFavoriten, 1);
    // Puts the defaults back for later tests in this process. A failed ASSERT above returns before
    // this line, so tests still need their own reset at the start.
    SettingsProvider::resetForTests();
}

}  // namespace
