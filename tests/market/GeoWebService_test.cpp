#include <gtest/gtest.h>

#include <atomic>
#include <locale>
#include <mutex>
#include <string>
#include <vector>

#include "MarketFixture.h"
#include "StandInService.h"
#include "market/MarketFinderButtonScript.h"
#include "platform/device/DesktopDevice.h"
#include "support/LocalHttpServer.h"

namespace korva::test {
namespace {

// ---------------------------------------------------------------- texts

TEST(MarketTexts, DistanceLabels) {
    struct Case {
        const char* distance;
        std::optional<std::string> label;
    };
    // The text must be a whole number that fits 32 signed bits: 2147483647 still passes, one more
    // does not. A leading blank or plus sign is accepted and dropped from the label, while
    // anything after the digits, as in 12.5 or 1 2, refuses the whole text. Refused means nullopt
    // and not 0 km, which is a real distance.
    const Case cases[] = {
        {"12", "12 km"},      {"0", "0 km"},         {"-3", "-3 km"},
        {" 7", "7 km"},       {"+5", "5 km"},        {"2147483647", "2147483647 km"},
        {"abc", std::nullopt}, {"2147483648", std::nullopt}, {"12.5", std::nullopt},
        {"", std::nullopt},    {"1 2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("distance '") + c.distance + "'");
        EXPECT_EQ(GeoWebService::kilometerLabel(c.distance), c.label);
    }
}

// A locale whose decimal separator is a comma, as on a German phone.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(MarketTexts, CoordinatesHaveSevenSignificantDigitsAndAPointWhateverTheLocale) {
    // The locale takes ownership of the facet and deletes it, so the bare new does not leak. The
    // old global locale is kept to be put back at the end, since later tests in the process would
    // otherwise run with the comma; the cases use EXPECT, not ASSERT, so that line is reached.
    std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    struct Case {
        float degrees;
        const char* text;
    };
    // Rounded to seven significant digits, not seven decimals: 123.456789 becomes 123.4568.
    // Trailing zeros go, so 0.0 is just 0.
    const Case cases[] = {
        {52.52f, "52.52"},   {13.405f, "13.405"},     {0.0f, "0"},           {-3.5f, "-3.5"},
        {48.1447f, "48.1447"}, {123.456789f, "123.4568"}, {-0.000123f, "-0.000123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GeoWebService::coordinateText(c.degrees), c.text);
    }
    std::locale::global(before);
}

// ------------------------------------------------- a recording test server

// Answers POST /markt with `answer` and keeps every body it got. While
// `hold` is set, answers wait until it is cleared.
struct RecordingService {
    RecordingService() {
        server.routes().Post("/markt", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // This lock ends before the wait on hold, so the test can call count(), body() and
                // respond() while an answer is held back. The body is kept first: count() tells
                // that a request arrived, not that it was answered.
                std::lock_guard lock(mutex);
                bodies.push_back(req.body);
                contentType = req.get_header_value("Content-Type");
            }
            while (hold && !server.stopping()) server.waitUntilStopping(std::chrono::milliseconds(5));
            // Taken after the wait, so a respond() made while the answer was held still decides
            // what is sent.
            std::lock_guard lock(mutex);
            // No kept connection, so the server stops at once with its test.
            res.set_header("Connection", "close");
            res.status = status;
            res.set_content(answer, "application/json");
        });
        started = server.start();
    }
    // The handler reads the members below, which go before the server does:
    // an answer still being written when the test ends must be done first.
    ~RecordingService() { server.stop(); }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return bodies.size();
    }
    std::string body(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < bodies.size() ? bodies[i] : "";
    }
    // Both change under one lock, so no answer goes out with the new status and the old text.
    void respond(int code, std::string text) {
        std::lock_guard lock(mutex);
        status = code;
        answer = std::move(text);
    }

    LocalHttpServer server{std::chrono::seconds(60)};
    std::mutex mutex;
    std::vector<std::string> bodies;
    std::string contentType;
    std::string answer = R"({"marktname": "Korva Markt Berlin-Spandau", "url": "http://x/seite", "distance": "12"})";
    int status = 200;
    // Atomic because the handler polls it without the mutex.
    std::atomic<bool> hold{false};
    bool started = false;
};

class LookupTest : public MarketFixture {
protected:
    // A failed assertion here keeps the test body from running, so no test talks to a server that
    // did not start.
    void SetUp() override {
        ASSERT_TRUE(recorder.started);
        device.setLocation(52.52, 13.405);
    }
    // A derived class's members are destroyed before those of its base, so the server stops while
    // the fixture's client still exists.
    RecordingService recorder;
};

TEST_F(LookupTest, SendsTheFormFieldsInOrderWithTheKnownPosition) {
    startScene(recorder.server.url("/markt"), "kunde", "p&ss wort");
    press();
    ASSERT_TRUE(settle());
    ASSERT_EQ(recorder.count(), 1u);
    // Unescaped, the & in the password would end the field early; it goes out as %26 and the blank
    // as +.
    EXPECT_EQ(recorder.body(0), "user=kunde&password=p%26ss+wort&lat=52.52&lon=13.405");
    EXPECT_EQ(recorder.contentType, "application/x-www-form-urlencoded");
    EXPECT_FALSE(logged("p&ss wort"));
}

TEST_F(LookupTest, WithAKnownPositionTheRequestGoesOutAtOnce) {
    startScene(recorder.server.url("/markt"));
    press();
    engine.step();
    EXPECT_EQ(http.activeTransfers() + recorder.count(), 1u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(name->text(), "Korva Markt Berlin-Spandau");
    EXPECT_EQ(km->text(), "12 km");
}

TEST_F(LookupTest, TheViewSaysItIsSearchingUntilTheAnswerCame) {
    startScene(recorder.server.url("/markt"));
    name->setText("Korva Markt Alt");
    km->setText("99 km");
    // Set before the press, or the answer could arrive before the searching state is looked at.
    recorder.hold = true;
    press();
    engine.step();
    EXPECT_TRUE(viewShown());
    EXPECT_EQ(note->text(), GeoWebService::kSearching);
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(km->text(), "");
    recorder.hold = false;
    ASSERT_TRUE(settle());
    EXPECT_EQ(note->text(), "");
    EXPECT_EQ(name->text(), "Korva Markt Berlin-Spandau");
    EXPECT_TRUE(service->aktResponse.valuesLoaded);
    EXPECT_EQ(service->aktResponse.url, "http://x/seite");
}

TEST_F(LookupTest, ClosingTheViewDuringARequestOpensItAgainWithTheAnswer) {
    startScene(recorder.server.url("/markt"));
    recorder.hold = true;
    press();
    // Waits until the service has the request, so the view is closed during the transfer and not
    // before it.
    ASSERT_TRUE(runUntil([&] { return recorder.count() == 1; }));
    service->closeAction();
    engine.step();
    EXPECT_FALSE(viewShown());
    recorder.hold = false;
    ASSERT_TRUE(settle());
    EXPECT_TRUE(viewShown());
    EXPECT_EQ(name->text(), "Korva Markt Berlin-Spandau");
}

TEST_F(LookupTest, ABodyThatIsNoJsonObjectSaysSoAndKeepsNoEarlierAnswer) {
    startScene(recorder.server.url("/markt"));
    press();
    ASSERT_TRUE(settle());
    ASSERT_EQ(name->text(), "Korva Markt Berlin-Spandau");
    // An array, a string, a cut-off object and nothing at all. All come with status 200, so the
    // body alone makes the lookup fail. The labels are cleared, but aktResponse still holds the
    // earlier market.
    for (const char* body : {"[]", "\"Korva Markt\"", "{\"marktname\": ", ""}) {
        SCOPED_TRACE(body);
        recorder.respond(200, body);
        press();
        ASSERT_TRUE(settle());
        EXPECT_EQ(note->text(), GeoWebService::kUnreadable);
        EXPECT_EQ(name->text(), "");
        EXPECT_EQ(km->text(), "");
        EXPECT_EQ(service->aktResponse.marktname, "Korva Markt Berlin-Spandau");  // the last good answer
    }
}

TEST_F(LookupTest, ADistanceThatIsNoWholeNumberShowsTheNameWithoutADistance) {
    startScene(recorder.server.url("/markt"));
    // One more than a signed 32-bit number can hold, so it yields no label; the market's name is
    // shown all the same.
    recorder.respond(200, R"({"marktname": "Korva Markt Essen", "distance": "2147483648"})");
    recorder.hold = true;
    press();
    ASSERT_TRUE(runUntil([&] { return recorder.count() == 1; }));
    // The view is closed by hand during the request. A complete answer would open it again, as in
    // the closing test above; this one leaves it closed.
    service->closeAction();
    recorder.hold = false;
    ASSERT_TRUE(settle());
    EXPECT_EQ(name->text(), "Korva Markt Essen");
    EXPECT_EQ(km->text(), GeoWebService::kNoDistance);
    EXPECT_FALSE(viewShown());  // the lookup ended before it opens the view
    EXPECT_TRUE(logged("2147483648"));
}

TEST_F(LookupTest, PressesBeforeTheNextFrameMakeOneRequest) {
    startScene(recorder.server.url("/markt"));
    MarketFinderButtonScript* button = viewObject->scene().create("Marktfinder")->addComponent<MarketFinderButtonScript>();
    // Two presses ahead of one step count once and the press after it counts again: three presses,
    // two requests.
    button->myClickListener();
    button->myClickListener();
    engine.step();
    button->myClickListener();
    engine.step();
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder.count(), 2u);
}

TEST_F(LookupTest, TheButtonAsksForTheLocationPermissionOnlyWhileItIsNotGranted) {
    startScene(recorder.server.url("/markt"));
    auto* button = viewObject->scene().create("Marktfinder")->addComponent<MarketFinderButtonScript>();
    // The device counts permission requests. Refused, the press asks once and still sets
    // getValues, so a lookup is wanted all the same; once granted, the count stays at 1.
    device.setPermission(Device::kLocationPermission, PermissionState::Denied);
    button->myClickListener();
    EXPECT_EQ(device.requestCount(Device::kLocationPermission), 1);
    EXPECT_TRUE(WebServiceProvider::Instance().getValues);
    device.setPermission(Device::kLocationPermission, PermissionState::Granted);
    button->myClickListener();
    EXPECT_EQ(device.requestCount(Device::kLocationPermission), 1);
}

TEST_F(LookupTest, ZumMarktOpensTheFoundMarketsOwnPageElseTheConfiguredOne) {
    struct Case {
        const char* answerUrl;
        const char* opened;
    };
    // Only an http or https address from the answer is opened. An empty one, another scheme or an
    // address with no scheme falls back to the configured page.
    const Case cases[] = {
        {"https://markt.example/spandau", "https://markt.example/spandau"},
        {"http://markt.example/spandau?x=1", "http://markt.example/spandau?x=1"},
        {"", "http://127.0.0.1:1/markt/seite"},
        {"javascript:alert(1)", "http://127.0.0.1:1/markt/seite"},
        {"file:///etc/passwd", "http://127.0.0.1:1/markt/seite"},
        {"markt.example/spandau", "http://127.0.0.1:1/markt/seite"},
    };
    startScene(recorder.server.url("/markt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answerUrl);
        recorder.respond(200, std::string(R"({"marktname": "Korva Markt Spandau", "distance": "3", "url": ")") +
                                  c.answerUrl + "\"}");
        press();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(service->marketShown());
        std::size_t before = device.openedUrls().size();
        service->toWebside();
        ASSERT_EQ(device.openedUrls().size(), before + 1);
        EXPECT_EQ(device.openedUrls().back(), c.opened);
    }
    service->toOverview();
    EXPECT_EQ(device.openedUrls().back(), "http://127.0.0.1:1/maerkte");
}

TEST_F(LookupTest, ZumMarktIsUsableOnlyWhileAMarketIsShown) {
    startScene(recorder.server.url("/markt"));
    EXPECT_FALSE(page->interactable) << "nothing found yet";
    // Called directly, past the disabled button: the method itself must refuse when no market is
    // shown.
    service->toWebside();
    EXPECT_TRUE(device.openedUrls().empty());

    recorder.hold = true;
    press();
    engine.step();
    EXPECT_FALSE(page->interactable) << "while searching";
    recorder.hold = false;
    ASSERT_TRUE(settle());
    EXPECT_TRUE(page->interactable);

    // The market found before must not stay open to a press once a later lookup has failed, so
    // nothing may have been opened up to the end of the test.
    recorder.respond(500, "");
    press();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(page->interactable) << "the lookup failed: no market on screen";
    service->toWebside();
    EXPECT_TRUE(device.openedUrls().empty());
}

// ------------------------------------------------------ location waits

TEST_F(LookupTest, WithoutAPositionNothingIsSentAndTheViewSaysWhy) {
    struct Case {
        const char* why;
        std::function<void(ScriptedDevice&)> setUp;
        double sayAt;  // virtual seconds after the press
        const char* note;
    };
    // A refusal or a switched-off location is known at once, so the note is due after 0.1 s. With
    // no answer to the question, or no fix, something may still come: the lookup waits 29 s before
    // it gives up.
    const Case cases[] = {
        {"refused", [](ScriptedDevice& d) { d.setPermission(Device::kLocationPermission, PermissionState::Denied); },
         0.1, GeoWebService::kNoLocationAllowed},
        {"switched off", [](ScriptedDevice& d) { d.setLocationEnabled(false); }, 0.1, GeoWebService::kNoLocationAllowed},
        {"not answered", [](ScriptedDevice& d) { d.setPermission(Device::kLocationPermission, PermissionState::NotAsked); },
         29.1, GeoWebService::kNoLocationFound},
        {"no fix in 29 s", [](ScriptedDevice& d) { d.clearLocation(); }, 29.1, GeoWebService::kNoLocationFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts with everything granted and known; setUp then takes away one thing, so each case
        // has a single cause.
        ScriptedDevice fresh;
        fresh.setPermission(Device::kLocationPermission, PermissionState::Granted);
        fresh.setLocation(52.52, 13.405);
        c.setUp(fresh);
        engine.services().device = &fresh;
        startScene(recorder.server.url("/markt"));
        press();
        const double pressed = now();
        if (c.sayAt > 1.0) {
            runTo(pressed + c.sayAt - 0.3);
            EXPECT_EQ(note->text(), GeoWebService::kSearching) << "still waiting for a position";
        }
        runTo(pressed + c.sayAt);
        EXPECT_EQ(note->text(), c.note);
        EXPECT_EQ(name->text(), "");
        EXPECT_FALSE(page->interactable);
        runTo(pressed + 31.0);
        EXPECT_EQ(http.activeTransfers() + recorder.count(), 0u) << "no request without a position";
        EXPECT_EQ(service->runningRoutines(), 0u);
        // fresh ends with this round, so the services must point at the fixture's device again.
        engine.services().device = &device;
    }
}

TEST_F(LookupTest, APositionAllowedAfterARefusalIsUsedByTheNextLookup) {
    device.setPermission(Device::kLocationPermission, PermissionState::Denied);
    startScene(recorder.server.url("/markt"));
    press();
    runTo(now() + 1.0);
    ASSERT_EQ(note->text(), GeoWebService::kNoLocationAllowed);
    device.setPermission(Device::kLocationPermission, PermissionState::Granted);
    press();
    ASSERT_TRUE(settle());
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.body(0), "user=&password=&lat=52.52&lon=13.405");
}

// In the window the button's second question is a dialog the person answers
// frames later; the lookup it started must wait for that answer instead of
// taking the earlier refusal for it.
TEST_F(LookupTest, AfterARefusalTheButtonsQuestionIsWaitedFor) {
    struct Case {
        bool granted;
        std::size_t requests;
        const char* note;
    };
    const Case cases[] = {{true, 1, ""}, {false, 0, GeoWebService::kNoLocationAllowed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.granted ? "yes" : "no");
        DesktopDevice desktop(Settings::fromJsonText(R"({"location": {"lat": 52.52, "lon": 13.405}})"),
                              {.opener = "xdg-open", .locationStartupSeconds = 0.5});
        DesktopDevice::PermissionAnswer answer;
        desktop.setPermissionPrompt(
            [&](const std::string&, DesktopDevice::PermissionAnswer a) { answer = std::move(a); });
        // This first question is answered no at once, so the device already holds a refusal when
        // the button asks again.
        desktop.requestPermission(Device::kLocationPermission);
        answer(false);
        DeviceSystem desktopTick(desktop);
        // Ties the device to the engine's frames. It is registered by pointer and has to be
        // removed before this round's locals end.
        engine.addSystem(&desktopTick);
        engine.services().device = &desktop;
        startScene(recorder.server.url("/markt"));
        auto* button = viewObject->scene().create("Marktfinder")->addComponent<MarketFinderButtonScript>();
        // The recorder serves both rounds, so each counts from here: one more request after a yes,
        // none after a no.
        const std::size_t before = recorder.count();

        button->myClickListener();
        ASSERT_TRUE(desktop.asking(Device::kLocationPermission));
        runTo(now() + 5.0);  // the person reads the question
        EXPECT_EQ(note->text(), GeoWebService::kSearching);
        EXPECT_EQ(http.activeTransfers() + recorder.count(), before);

        answer(c.granted);
        ASSERT_TRUE(settle());
        runTo(now() + 1.0);
        EXPECT_EQ(recorder.count() - before, c.requests);
        EXPECT_EQ(note->text(), c.note);
        if (c.granted) {
            EXPECT_EQ(name->text(), "Korva Markt Berlin-Spandau");
            EXPECT_EQ(recorder.body(recorder.count() - 1), "user=&password=&lat=52.52&lon=13.405");
        }
        engine.removeSystem(&desktopTick);
        engine.services().device = &device;
    }
}

TEST_F(LookupTest, APositionThatArrivesWhileWaitingIsSentAtTheNextSecond) {
    device.clearLocation();
    startScene(recorder.server.url("/markt"));
    press();
    // The position is looked at once a second after the press near time 0: set at 5.5, it is not
    // sent by 5.9 but is by 6.1.
    runTo(5.5);
    device.setLocation(48.1447, 11.4616);
    runTo(5.9);
    EXPECT_EQ(http.activeTransfers() + recorder.count(), 0u);
    runTo(6.1);
    // Sent by now: under way at the client or already with the service, and
    // for a moment both, until the client has heard the answer.
    EXPECT_GE(http.activeTransfers() + recorder.count(), 1u);
    ASSERT_TRUE(runUntil([&] { return recorder.count() == 1 && http.activeTransfers() == 0; }));
    EXPECT_EQ(recorder.body(0), "user=&password=&lat=48.1447&lon=11.4616");
    // Long enough for at least one more check, which would send a second request if the routine
    // had not ended.
    runTo(now() + 1.5);
    EXPECT_EQ(recorder.count(), 1u) << "the position was sent more than once";
}

class LocationRoutineTest : public MarketFixture {};

TEST_F(LocationRoutineTest, TheServiceStartsOnlyWhenTheUserEnablesItWithinFourSeconds) {
    // Either side of the four-second limit. Virtual time runs on between the rounds, so the times
    // are taken from the start of each scene.
    for (double enableAt : {3.9, 4.1}) {
        SCOPED_TRACE(enableAt);
        ScriptedDevice fresh;
        engine.services().device = &fresh;
        fresh.setLocationEnabled(false);
        startScene("http://127.0.0.1:1/markt");  // a new scene each case
        double started = now();
        runTo(started + enableAt);
        fresh.setLocationEnabled(true);
        runTo(started + 10.0);
        bool expectStart = enableAt < 4.0;
        EXPECT_EQ(fresh.locationStartCount(), expectStart ? 1 : 0);
        if (expectStart) {
            EXPECT_EQ(fresh.requestedAccuracy(), GeoWebService::kDesiredAccuracyMeters);
        }
        engine.services().device = &device;
    }
}

TEST_F(LocationRoutineTest, AServiceStillInitialisingAfterTwentySecondsTimesOut) {
    device.setLocationStatus(LocationStatus::Initializing);
    startScene("http://127.0.0.1:1/markt");
    // Just short of the limit here and just past it below; after a timeout no position may be
    // logged.
    runTo(19.9);
    EXPECT_FALSE(logged("Timed out"));
    runTo(20.2);
    EXPECT_TRUE(logged("Timed out"));
    EXPECT_FALSE(logged("Location: "));
}

TEST_F(LocationRoutineTest, TheFirstFixIsLoggedOnceTheServiceRuns) {
    device.setLocationStatus(LocationStatus::Initializing);
    // The time stamp has twelve significant digits and must be logged in full, unlike the
    // coordinates of a request, which are cut to seven.
    device.setLocationFix(LocationFix{52.52, 13.405, 34.5, 5.0f, 1767225600.25});
    startScene("http://127.0.0.1:1/markt");
    runTo(10.0);
    device.setLocationStatus(LocationStatus::Running);
    runTo(12.0);
    EXPECT_TRUE(logged("Location: 52.52 13.405 34.5 5 1767225600.25"));
    EXPECT_FALSE(logged("Timed out"));
}

TEST_F(LocationRoutineTest, NoPositionIsLoggedOrPutIntoAMapAddressBeforeTheYes) {
    for (PermissionState answer : {PermissionState::NotAsked, PermissionState::Denied}) {
        Log::clear();
        ScriptedDevice fresh;
        fresh.setPermission(Device::kLocationPermission, answer);
        fresh.setLocation(52.52, 13.405);
        engine.services().device = &fresh;
        withMap = true;
        startScene("http://127.0.0.1:1/markt");
        runTo(now() + 3.0);
        // Shows that a position was there to be had; with a service that never ran, the checks
        // below would pass for the wrong reason.
        EXPECT_EQ(fresh.locationStatus(), LocationStatus::Running);
        for (const LogLine& line : Log::all()) {
            EXPECT_EQ(line.text.find("52.52"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("Location: "), std::string::npos) << line.text;
        }
        EXPECT_EQ(GoogleApi::lat, 0.0);
        EXPECT_EQ(GoogleApi::lon, 0.0);
        engine.services().device = &device;
    }
}

TEST_F(LocationRoutineTest, AFailedServiceIsLogged) {
    device.setLocationStatus(LocationStatus::Initializing);
    startScene("http://127.0.0.1:1/markt");
    runTo(5.0);
    // Fails at 5 s, before the time limit, so the failure's own message is expected and not the
    // timeout.
    device.setLocationStatus(LocationStatus::Failed);
    runTo(7.0);
    EXPECT_TRUE(logged("Unable to determine device location"));
    EXPECT_FALSE(logged("Location: "));
}

// ------------------------------------------------- against the stand-in

class StandInLookupTest : public MarketFixture {
protected:
    void startService(std::vector<std::string> args) {
        // Called again, it replaces the service: the new one is built before the old one is
        // destroyed, so addresses have to be taken from standIn->url() afresh.
        standIn = std::make_unique<StandInService>(std::move(args));
        ASSERT_TRUE(standIn->running()) << standIn->startError();
    }
    // POST to the stand-in's admin interface through the app's own client.
    bool admin(const std::string& path, const HttpClient::FormFields& form) {
        // runUntil turns the engine while the request is under way. ok() is read only once it is
        // done; a request that does not end in time counts as a failure.
        auto request = http.postForm(standIn->url(path), form);
        return runUntil([&] { return request->done(); }) && request->ok();
    }
    std::unique_ptr<StandInService> standIn;
};

TEST_F(StandInLookupTest, ShowsTheNearestMarketOfTheDemoTable) {
    startService({"--market-user", "kunde", "--market-password", "geheim"});
    device.setLocation(52.39, 13.06);  // Potsdam: Berlin-Spandau is nearest
    startScene(standIn->url("/markt"), "kunde", "geheim");
    press();
    ASSERT_TRUE(settle());
    EXPECT_EQ(name->text(), "Korva Markt Berlin-Spandau");
    // The service works out the distance, so the label is compared with the answer itself. The
    // next line makes sure that this answer is a whole number, as a label needs.
    EXPECT_EQ(km->text(), service->aktResponse.distance + " km");
    EXPECT_TRUE(GeoWebService::kilometerLabel(service->aktResponse.distance).has_value());
    EXPECT_NE(service->aktResponse.url.find("/markt/seite?markt=1"), std::string::npos);
    EXPECT_TRUE(viewShown());
    EXPECT_EQ(note->text(), "");
}

TEST_F(StandInLookupTest, WrongAccessDataSayTheyWereRefusedAndNeverReachTheLog) {
    startService({"--market-user", "kunde", "--market-password", "geheim"});
    device.setLocation(52.39, 13.06);
    startScene(standIn->url("/markt"), "kunde", "falsch-0815");
    press();
    ASSERT_TRUE(settle());
    EXPECT_EQ(note->text(), GeoWebService::kRefused);
    EXPECT_EQ(name->text(), "");
    EXPECT_TRUE(logged("HTTP 401"));
    EXPECT_FALSE(logged("falsch-0815"));
    EXPECT_FALSE(service->aktResponse.valuesLoaded);
}

TEST_F(StandInLookupTest, AFaultAfterAGoodAnswerReplacesItsTextsWithTheFailure) {
    struct Case {
        const char* kind;
        const char* note;
    };
    for (Case c : {Case{"status500", GeoWebService::kUnreachable}, Case{"garbage", GeoWebService::kUnreadable},
                   Case{"drop", GeoWebService::kUnreachable}}) {
        SCOPED_TRACE(c.kind);
        startService({});
        device.setLocation(50.94, 6.91);
        startScene(standIn->url("/markt"));
        press();
        ASSERT_TRUE(settle());
        ASSERT_EQ(name->text(), "Korva Markt Köln-Ehrenfeld");
        // The prefix limits the fault to the lookup; a good answer came first, so its texts have
        // to be cleared. A 500 and a dropped connection both read as unreachable, garbage as
        // unreadable.
        ASSERT_TRUE(admin("/admin/fault", {{"kind", c.kind}, {"prefix", "/markt"}}));
        press();
        ASSERT_TRUE(settle());
        EXPECT_EQ(note->text(), c.note);
        EXPECT_EQ(name->text(), "");
        EXPECT_EQ(km->text(), "");
    }
}

TEST_F(StandInLookupTest, AnUnreachableServiceSaysSo) {
    // Here the connection itself is refused, so there is no status; the note is the same as for a
    // 500.
    RefusingPort closed;
    device.setLocation(50.94, 6.91);
    startScene(closed.url("/markt"));
    press();
    ASSERT_TRUE(settle());
    EXPECT_EQ(note->text(), GeoWebService::kUnreachable);
    EXPECT_TRUE(logged("Marktsuche fehlgeschlagen"));
}

}  // namespace
}  // namespace korva::test
