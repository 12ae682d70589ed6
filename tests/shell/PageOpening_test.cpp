/*
 * Checks what the app does when a control should open a web page: it hands the address to the
 * device's opener, or refuses and shows a notice naming that address. Each table row starts the
 * app with two settings, presses one handler by script and compares three results: the dumped list
 * of opened addresses, the warnings and the notice on screen. The later tests cover two pages in
 * turn and an opener that fails. startApp has to come before run, and successive runs carry on in
 * the same app.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ShellFixture.h"
#include "platform/device/ScriptedDevice.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Text.h"
#include "shell/PageOpener.h"
#include "shell/PageOpenerNotice.h"

using namespace korva;
using namespace korva::test;

namespace {

// The notice's address line, or nothing while no notice is on screen.
std::optional<std::string> noticeAddress(App& app) {
    // Both objects must be found for the notice to count as shown.
    SceneObject* line = app.engine().scene().find(PageOpenerNotice::kAddressName);
    SceneObject* message = app.engine().scene().find(PageOpenerNotice::kTextName);
    if (!line || !message) return std::nullopt;
    // The fixed wording is checked in passing, so each test that sees a notice also checks its
    // message.
    EXPECT_EQ(message->getComponent<Text>()->text(), PageOpenerNotice::kMessage);
    return line->getComponent<Text>()->text();
}

std::vector<std::string> openedUrls(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::string> out;
    // A dump that is not an array gives one odd entry instead of an empty list. Otherwise a broken
    // dump would pass in the rows that expect nothing to open.
    if (!json.is_array()) return {"<not an array>"};
    for (const auto& url : json) out.push_back(url.get<std::string>());
    return out;
}

// A row holds both settings, the handler to press and the expected result. The empty list in
// opened selects the refusal branch, and shownAddress is read only there.
struct PageCase {
    const char* name;
    const char* scene;
    const char* handler;
    const char* legalBaseUrl;
    const char* blogUrl;
    std::vector<std::string> opened;  // empty: nothing opens and one warning names the setting
    const char* setting;
    const char* shownAddress = "";  // for a refused setting: what the notice names
};

const PageCase kCases[] = {
    {"Datenschutz", "03.3_Rechtliches", "OpenDatenschutz", "https://recht.korva.example", "",
     {"https://recht.korva.example/datenschutz"}, "legalBaseUrl"},
    {"Agb", "03.3_Rechtliches", "OpenAGB", "https://recht.korva.example", "", {"https://recht.korva.example/agb"},
     "legalBaseUrl"},
    {"AgbBaseWithTrailingSlash", "03.3_Rechtliches", "OpenAGB", "http://127.0.0.1:8080/", "",
     {"http://127.0.0.1:8080/agb"}, "legalBaseUrl"},
    {"DatenschutzBaseWithPath", "03.3_Rechtliches", "OpenDatenschutz", "https://korva.example/recht/", "",
     {"https://korva.example/recht/datenschutz"}, "legalBaseUrl"},
    {"Blog", "03.4_Heimwerkerblog", "OpenBlog", "", "https://blog.korva.example/", {"https://blog.korva.example/"},
     "blogUrl"},
    {"LegalEmpty", "03.3_Rechtliches", "OpenDatenschutz", "", "https://blog.korva.example/", {}, "legalBaseUrl",
     "(keine Adresse)"},
    {"LegalNotHttp", "03.3_Rechtliches", "OpenAGB", "ftp://recht.korva.example", "", {}, "legalBaseUrl",
     "ftp://recht.korva.example/agb"},
    {"LegalScript", "03.3_Rechtliches", "OpenDatenschutz", "javascript:alert(1)//", "", {}, "legalBaseUrl",
     "javascript:alert(1)/datenschutz"},
    {"LegalNoHost", "03.3_Rechtliches", "OpenDatenschutz", "https://", "", {}, "legalBaseUrl", "https:/datenschutz"},
    {"BlogEmpty", "03.4_Heimwerkerblog", "OpenBlog", "https://recht.korva.example", "", {}, "blogUrl",
     "(keine Adresse)"},
    {"BlogNoScheme", "03.4_Heimwerkerblog", "OpenBlog", "", "blog.korva.example", {}, "blogUrl",
     "blog.korva.example"},
};

class PageOpening : public ShellFixture, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageOpening, HandsTheRightAddressToTheOpenerOrRefusesWithOneWarning) {
    const PageCase& c = GetParam();
    startApp({c.legalBaseUrl, c.blogUrl}, c.scene);
    const std::string dump = (dir() / "urls.json").string();
    // The scene is checked after the press and before the dump, since neither opening a page nor
    // refusing one may leave it.
    ScenarioOutcome outcome = run(std::string("frames 2\npress ") + c.handler +
                                  "\nframes 3\nexpect scene " + c.scene + "\ndump urls " + dump + "\n");
    // The dump is the last step of the script, so the file is worth reading only when everything
    // before it succeeded.
    ASSERT_EQ(outcome.exitCode(), 0) << (outcome.failures.empty() ? "" : outcome.failures[0]);
    EXPECT_EQ(openedUrls(readFile(dump)), c.opened);

    std::vector<std::string> w = warnings();
    // The notice and the opened page exclude each other: an address on screen for an empty list,
    // none otherwise.
    EXPECT_EQ(noticeAddress(*app), c.opened.empty() ? std::optional<std::string>(c.shownAddress) : std::nullopt);
    if (c.opened.empty()) {
        // Has to be an ASSERT, because the lines below read w[0].
        ASSERT_EQ(w.size(), 1u) << "one warning line for a refused setting";
        EXPECT_NE(w[0].find(c.handler), std::string::npos) << w[0];
        EXPECT_NE(w[0].find(c.setting), std::string::npos) << w[0];
    } else {
        // The message is built only on failure, when the list has a first entry to show.
        EXPECT_TRUE(w.empty()) << w.front();
    }
}

// The name becomes part of the test's name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shell, PageOpening, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageOpenerJoin, DropsTrailingSlashesOfTheBaseOnly) {
    EXPECT_EQ(PageOpener::join("https://a.example", "/agb"), "https://a.example/agb");
    EXPECT_EQ(PageOpener::join("https://a.example///", "/agb"), "https://a.example/agb");
    // With nothing to append, the base comes back whole, including its slash.
    EXPECT_EQ(PageOpener::join("https://a.example/", ""), "https://a.example/");
}

// Opening a page leaves the app in its scene; a second open records both.
TEST_F(ShellFixture, BothLegalPagesOpenInTurnWithoutLeavingTheScene) {
    startApp({"https://recht.korva.example", ""}, "03.3_Rechtliches");
    const std::string dump = (dir() / "urls.json").string();
    // No frame runs between the two presses, so the first address must be kept when the second
    // arrives, and the list keeps the order of the presses.
    ScenarioOutcome outcome = run("frames 2\npress OpenDatenschutz\npress OpenAGB\nframes 2\n"
                                  "expect scene 03.3_Rechtliches\nexpect active Datenschutz true\ndump urls " +
                                  dump + "\n");
    ASSERT_EQ(outcome.exitCode(), 0) << (outcome.failures.empty() ? "" : outcome.failures[0]);
    EXPECT_EQ(openedUrls(readFile(dump)),
              (std::vector<std::string>{"https://recht.korva.example/datenschutz", "https://recht.korva.example/agb"}));
}

// No browser on the device: the person is told, the notice follows them
// into the next scene until they confirm it.
TEST_F(ShellFixture, AFailingOpenerIsToldWithTheAddress) {
    startApp({"https://recht.korva.example", ""}, "03.3_Rechtliches");
    // The fixture has to run the app on a ScriptedDevice; with another device the cast gives null
    // and the test ends at the check below.
    auto* device = dynamic_cast<ScriptedDevice*>(app->engine().services().device);
    ASSERT_NE(device, nullptr);
    // The address itself is valid here, so the notice comes from the failed opening and not from a
    // refused setting.
    device->setOpenerFails(true);
    ASSERT_EQ(run("frames 2\npress OpenAGB\nframes 2\nexpect scene 03.3_Rechtliches\n").exitCode(), 0);
    EXPECT_EQ(noticeAddress(*app), "https://recht.korva.example/agb");

    // Goes on in the running app, with the notice still open while the scene changes beneath it.
    ASSERT_EQ(run("press Close_Rechtliches\nframes 2\nexpect scene 03_Home\n").exitCode(), 0);
    EXPECT_EQ(noticeAddress(*app), "https://recht.korva.example/agb") << "not confirmed yet";
    ASSERT_EQ(run(std::string("press ") + PageOpenerNotice::kCloseHandler + "\nframes 2\n").exitCode(), 0);
    EXPECT_EQ(noticeAddress(*app), std::nullopt);

    // The same page is opened again after the failure, which shows that neither the old notice nor
    // its address comes back.
    device->setOpenerFails(false);
    ASSERT_EQ(run("press Press_Rechtliches\nframes 2\npress OpenAGB\nframes 2\n").exitCode(), 0);
    EXPECT_EQ(noticeAddress(*app), std::nullopt) << "a page that opens says nothing";
}

}  // namespace
