#include "GeoWebService.h"

#include <charconv>
#include <memory>

#include "GoogleApi.h"
#include "WebServiceProvider.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/json/NumberText.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace korva {
namespace {

constexpr int kUserEnableChecks = 5;   // at most four one-second waits
constexpr int kStartWaits = 20;
constexpr int kPositionAttempts = 30;  // at most 29 one-second waits

std::string doubleText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool hasPosition(Device& device) {
    std::optional<LocationFix> fix = device.lastLocation();
    return fix && fix->timestamp != 0;
}

// Refused or switched off: waiting cannot bring a position, only the person can.
bool positionRuledOut(Device& device) {
    return device.permission(Device::kLocationPermission) == PermissionState::Denied ||
           !device.locationEnabledByUser();
}

}  // namespace

std::optional<std::string> GeoWebService::kilometerLabel(std::string_view distance) {
    std::optional<std::int32_t> n = parseWholeNumber(distance);
    if (!n) return std::nullopt;
    return std::to_string(*n) + " km";
}

std::string GeoWebService::coordinateText(float degrees) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::general, 7);
    return std::string(buffer, result.ptr);
}

Device* GeoWebService::device() const { return engine().services().device; }

void GeoWebService::Start() {
    if (SceneObject* view = abfrageView.get()) view->setActive(false);
    setMarketShown(false);
    startRoutine(locationRoutine());
}

void GeoWebService::Update() {
    WebServiceProvider& provider = WebServiceProvider::Instance();
    if (!provider.getValues) return;
    provider.getValues = false;
    startRoutine(requestRoutine());
}

Routine GeoWebService::locationRoutine() {
    Device* d = device();
    if (!d) co_return;
    int counter = kUserEnableChecks;
    while (!d->locationEnabledByUser()) {
        if (--counter <= 0) break;
        co_await Seconds{1.0};
    }
    if (!d->locationEnabledByUser()) co_return;

    d->startLocation(kDesiredAccuracyMeters, Device::kDefaultUpdateDistanceMeters);
    counter = kStartWaits;
    while (d->locationStatus() == LocationStatus::Initializing && counter >= 1) {
        co_await Seconds{1.0};
        --counter;
    }
    if (counter < 1) {
        Log::warning("Timed out");
        co_return;
    }
    if (d->locationStatus() == LocationStatus::Failed) {
        Log::warning("Unable to determine device location");
        co_return;
    }
    // Without the person's yes the service may run, but its position stays
    // out of the log.
    std::optional<LocationFix> known = d->lastLocation();
    if (!known) co_return;
    const LocationFix& fix = *known;
    Log::info("Location: " + coordinateText(static_cast<float>(fix.latitude)) + " " +
              coordinateText(static_cast<float>(fix.longitude)) + " " +
              coordinateText(static_cast<float>(fix.altitude)) + " " + coordinateText(fix.horizontalAccuracy) +
              " " + doubleText(fix.timestamp));
}

Routine GeoWebService::requestRoutine() {
    // Whatever the view showed before belongs to an earlier answer; saying
    // so keeps it from passing for this one.
    setTexts(kSearching, "", "");
    setMarketShown(false);
    showRetry(false);
    showMapPlace(true);
    if (SceneObject* view = abfrageView.get()) view->setActive(true);

    Device* d = device();
    HttpClient* http = engine().services().http;
    if (!d || !http) {
        failAndOfferRetry(kUnreachable);
        co_return;
    }
    for (int attempt = 1; !hasPosition(*d);) {
        // The button has just asked again after a refusal: until the person
        // answers, the refusal is not their last word, and the time they
        // take to read the question is no wait for a position.
        if (d->asking(Device::kLocationPermission)) {
            co_await NextFrame{};
            continue;
        }
        if (positionRuledOut(*d)) {
            failAndOfferRetry(kNoLocationAllowed);
            co_return;
        }
        if (attempt >= kPositionAttempts) {
            Log::warning("Marktsuche: kein Standort, nichts gesendet");
            failAndOfferRetry(kNoLocationFound);
            co_return;
        }
        // Allowed after the home scene started: the location routine has
        // given up by then, so the lookup switches the service on itself.
        if (d->locationStatus() == LocationStatus::Stopped) d->startLocation(kDesiredAccuracyMeters,
                                                                             Device::kDefaultUpdateDistanceMeters);
        co_await Seconds{1.0};
        ++attempt;
    }
    const LocationFix fix = *d->lastLocation();

    std::shared_ptr<HttpRequest> request = http->postForm(
        url, {{"user", user},
              {"password", password},
              {"lat", coordinateText(static_cast<float>(fix.latitude))},
              {"lon", coordinateText(static_cast<float>(fix.longitude))}},
        // The form holds the password: it goes to this address or nowhere.
        {.redirects = Redirects::Refuse, .deadlineMs = 30'000});
    co_await request->wait();

    if (!request->error().empty() || request->status() >= 400 || request->status() == 0) {
        showFailure(*request);
        co_return;
    }
    std::optional<Response> answer = Response::fromBody(request->body());
    if (!answer) {
        Log::warning("Marktsuche: die Antwort ist kein JSON-Objekt");
        failAndOfferRetry(kUnreadable);
        co_return;
    }
    aktResponse = std::move(*answer);
    aktResponse.valuesLoaded = true;
    if (!showView()) co_return;
    if (karte) startRoutine(GoogleApi::Map(fix.latitude, fix.longitude));
}

void GeoWebService::showFailure(const HttpRequest& request) {
    if (!request.error().empty()) {
        Log::warning("Marktsuche fehlgeschlagen: " + request.error());
        failAndOfferRetry(kUnreachable);
        return;
    }
    Log::warning("Marktsuche fehlgeschlagen: HTTP " + std::to_string(request.status()));
    bool refused = request.status() == 401 || request.status() == 403;
    if (refused) {
        setTexts(kRefused, "", "");
        showMapPlace(false);
    } else {
        failAndOfferRetry(kUnreachable);
    }
}

void GeoWebService::failAndOfferRetry(std::string_view note) {
    setTexts(note, "", "");
    showMapPlace(false);
    showRetry(true);
}

// The hint is a strip hung from the top of the view, below the map; without
// the map it hangs from the top and reaches as far down as before, so the
// reason stands in the middle of the free space.
void GeoWebService::showMapPlace(bool shown) {
    GoogleApi* map = karte.get();
    Text* note = hinweis.get();
    if (!map || !note) return;
    map->object().setActive(shown);
    RectTransform& place = RectTransform::of(note->object());
    if (!hintPlace_) hintPlace_ = {place.anchoredPosition(), place.sizeDelta()};
    const auto [position, size] = *hintPlace_;
    place.setAnchoredPosition(shown ? position : glm::vec2{position.x, 0.0f});
    place.setSizeDelta(shown ? size : glm::vec2{size.x, size.y - position.y});
}

void GeoWebService::showRetry(bool shown) {
    SceneObject* retry = erneut.get();
    if (!retry) return;
    retry->setActive(shown);
    if (Button* page = marktseite.get()) page->object().setActive(!shown);
}

bool GeoWebService::showView() {
    if (Text* name = marktname.get()) name->setText(aktResponse.marktname);
    setMarketShown(!aktResponse.marktname.empty());
    std::optional<std::string> label = kilometerLabel(aktResponse.distance);
    if (!label) {
        Log::warning("Marktsuche: Entfernung \"" + aktResponse.distance + "\" ist keine ganze Zahl");
        if (Text* km = kilometer.get()) km->setText(kNoDistance);
        if (Text* note = hinweis.get()) note->setText("");
        return false;
    }
    if (Text* km = kilometer.get()) km->setText(*label);
    if (Text* note = hinweis.get()) note->setText("");
    if (SceneObject* view = abfrageView.get()) view->setActive(true);
    return true;
}

void GeoWebService::setTexts(std::string_view note, std::string_view name, std::string_view distance) {
    if (Text* t = hinweis.get()) t->setText(std::string(note));
    if (Text* t = marktname.get()) t->setText(std::string(name));
    if (Text* t = kilometer.get()) t->setText(std::string(distance));
}

void GeoWebService::closeAction() {
    if (SceneObject* view = abfrageView.get()) view->setActive(false);
}

void GeoWebService::setMarketShown(bool shown) {
    marketShown_ = shown;
    if (Button* button = marktseite.get()) button->interactable = shown;
}

std::string GeoWebService::marketPage() const {
    if (marketShown_ && Device::isOpenableUrl(aktResponse.url)) return aktResponse.url;
    return defaultURL;
}

void GeoWebService::toWebside() {
    if (!marketShown_) return;
    if (Device* d = device()) d->openUrl(marketPage());
}

void GeoWebService::toOverview() {
    if (Device* d = device()) d->openUrl(marktuebersichtURL);
}

}  // namespace korva
