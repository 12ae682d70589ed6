#pragma once
#include <optional>
#include <utility>

#include <glm/glm.hpp>
#include <string>
#include <string_view>

#include "Response.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace korva {

class Button;
class Device;
class GoogleApi;
class HttpRequest;
class SceneObject;
class Text;

// The nearest-market lookup of the home scene: switches the location service
// on when the scene starts, sends the device's position to the market service
// whenever the lookup flag is up, and fills the result view with the answer.
//
// Every field is filled by the scene; the addresses and the access data come
// from the installation's settings.
class GeoWebService : public Cloneable<GeoWebService> {
public:
    // What the view says while it waits and when the lookup did not work.
    static constexpr const char* kSearching = "Nächster Markt wird gesucht …";
    static constexpr const char* kRefused = "Der Marktfinder hat die Zugangsdaten abgelehnt.";
    static constexpr const char* kUnreachable = "Der Marktfinder ist gerade nicht erreichbar. Bitte versuchen Sie es später noch einmal.";
    static constexpr const char* kUnreadable = "Die Antwort des Marktfinders war nicht lesbar.";
    static constexpr const char* kNoDistance = "Entfernung unbekannt";
    // No position, no request: a lookup for 0, 0 would name a market
    // somewhere off Africa as the nearest one.
    static constexpr const char* kNoLocationAllowed = "Standort nicht verfügbar – bitte Standortzugriff erlauben";
    static constexpr const char* kNoLocationFound = "Standort konnte nicht ermittelt werden";

    static constexpr float kDesiredAccuracyMeters = 5000.0f;

    std::string url;
    std::string user;
    std::string password;  // secret: goes into the request body and nowhere else
    Response aktResponse;
    Ref<SceneObject> abfrageView;
    Ref<Text> marktname;
    Ref<Text> kilometer;
    std::string marktuebersichtURL;
    std::string defaultURL;
    // Our own additions to the view: the line that says what is going on,
    // and the map picture (empty when the installation has no map service).
    Ref<Text> hinweis;
    Ref<GoogleApi> karte;
    // "Zum Markt": only usable while a market is shown.
    Ref<Button> marktseite;
    // "Erneut versuchen": in the place of "Zum Markt" while the last lookup
    // failed for a reason that may pass (no position yet, no connection), so
    // a person who has just allowed the location need not close the view to
    // find the button again.
    Ref<SceneObject> erneut;

    void Start() override;
    void Update() override;

    void closeAction();
    void toWebside();
    void toOverview();

    // The page "Zum Markt" opens: the found market's own http(s) page when
    // the answer named one, else the configured market page.
    std::string marketPage() const;
    bool marketShown() const { return marketShown_; }

    // Fills the view from aktResponse. False when the distance is no whole
    // number; the view is then not opened again.
    bool showView();

    // "12" -> "12 km"; nothing for a distance that is no 32-bit whole number.
    static std::optional<std::string> kilometerLabel(std::string_view distance);
    // A coordinate as the service reads it: up to seven significant digits,
    // always with a decimal point, whatever the locale.
    static std::string coordinateText(float degrees);

    std::string typeName() const override { return "GeoWebService"; }

private:
    Routine locationRoutine();
    Routine requestRoutine();
    Device* device() const;
    void setTexts(std::string_view note, std::string_view name, std::string_view distance);
    // A failed lookup has no map to show: an empty (or an earlier) map above
    // the reason would only puzzle, so the reason takes the map's place.
    void showMapPlace(bool shown);
    void showFailure(const HttpRequest& request);
    // The note of a failed lookup that another try may mend, with the retry.
    void failAndOfferRetry(std::string_view note);
    void showRetry(bool shown);
    void setMarketShown(bool shown);

    bool marketShown_ = false;
    // Where the scene put the hint below the map: anchored position and size.
    std::optional<std::pair<glm::vec2, glm::vec2>> hintPlace_;
};

}  // namespace korva
