/*
 * Builds the address of a static map picture, fetches it and shows it in a raw image. The
 * parameters are static: configure fills the markers, setMapSize or setMapBox decides the size,
 * and Map reads them all when it composes a request. Start binds the image that Map later fills,
 * so an answer arriving without a bound image is dropped. Each failure in Map ends in an early
 * return that leaves the image as it was.
 */
#include "GoogleApi.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/gfx/Texture.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/ImageCodec.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"

namespace korva {
namespace {

constexpr std::string_view kMapPath = "/maps/api/staticmap";

// The settings may name the service with or without its map path; the
// address always gets it exactly once.
std::string_view serviceBase(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    // The slashes have to go first, or a base ending in "/maps/api/staticmap/" would not match the
    // path. That base and the same one without any path both come out as the bare host part.
    if (base.ends_with(kMapPath)) base.remove_suffix(kMapPath.size());
    return base;
}

std::string why(const HttpRequest& request) {
    // An error text may quote the request address, and with it the key, so it is redacted before
    // it reaches the log. The status counts only when there is no error text.
    if (!request.error().empty()) return GoogleApi::redacted(request.error());
    return "HTTP " + std::to_string(request.status());
}

}  // namespace

Ref<RawImage> GoogleApi::img;
std::string GoogleApi::url;
double GoogleApi::lat = 0;
double GoogleApi::lon = 0;
int GoogleApi::zoom = 11;
int GoogleApi::mapWidth = 0;
int GoogleApi::mapHeight = 0;
double GoogleApi::mark01 = 0, GoogleApi::mark02 = 0;
double GoogleApi::mark11 = 0, GoogleApi::mark12 = 0, GoogleApi::mark21 = 0, GoogleApi::mark22 = 0;
double GoogleApi::mark31 = 0, GoogleApi::mark32 = 0, GoogleApi::mark41 = 0, GoogleApi::mark42 = 0;
double GoogleApi::mark51 = 0, GoogleApi::mark52 = 0, GoogleApi::mark61 = 0, GoogleApi::mark62 = 0;
GoogleApi::mapType GoogleApi::mapSelected = GoogleApi::mapType::roadmap;
glm::vec2 GoogleApi::mapBox_{0.0f};

GoogleApi::GoogleApi() { useType(); }

void GoogleApi::useType() {
    static bool done = false;
    // The flag is set only once an engine exists, so a call made too early changes nothing and a
    // later one still picks up the screen size.
    if (done || !Engine::hasCurrent()) return;
    glm::ivec2 screen = Engine::current().screenSize();
    mapWidth = screen.x;
    mapHeight = screen.y;
    done = true;
}

// The target is shared, so with several instances the one started last receives the picture.
void GoogleApi::Start() { img.reset(object().getComponent<RawImage>()); }

void GoogleApi::Update() {
    Device* device = engine().services().device;
    if (!device) return;
    // A start while the service runs does nothing, so this only matters when
    // nobody else has started it.
    device->startLocation();
    std::optional<LocationFix> fix = device->lastLocation();
    // Without a fix both fall back to 0. Map works from its own arguments, so these values do not
    // reach a request by themselves.
    lat = fix ? fix->latitude : 0.0;
    lon = fix ? fix->longitude : 0.0;
}

void GoogleApi::configure(const Settings& settings) {
    // Pointers to the static pairs let one loop write them all. With two positions given, mark11
    // to mark22 are filled and mark31 to mark62 become 0, also when an earlier call had set them;
    // positions after the sixth are ignored.
    double* marks[6][2] = {{&mark11, &mark12}, {&mark21, &mark22}, {&mark31, &mark32},
                           {&mark41, &mark42}, {&mark51, &mark52}, {&mark61, &mark62}};
    const auto& positions = settings.marketPositions();
    for (std::size_t i = 0; i < 6; ++i) {
        bool given = i < positions.size();
        *marks[i][0] = given ? positions[i].first : 0.0;
        *marks[i][1] = given ? positions[i].second : 0.0;
    }
}

void GoogleApi::setMapSize(glm::ivec2 pixels) {
    // Runs before the assignment so that, with an engine present, the one-time screen size is
    // already spent and cannot replace this size later.
    useType();
    mapWidth = pixels.x;
    mapHeight = pixels.y;
    // Map recomputes the size from any box it finds, so a box left standing would override the
    // size just set.
    mapBox_ = glm::vec2(0.0f);
}

void GoogleApi::setMapBox(glm::vec2 canvasUnits) {
    useType();
    // Only the box is stored; Map turns it into pixels at each request, and ignores it unless both
    // sides are greater than 0.
    mapBox_ = canvasUnits;
}

const char* GoogleApi::mapTypeName(mapType type) {
    switch (type) {
        case mapType::roadmap: return "roadmap";
        case mapType::satellite: return "satellite";
        case mapType::hybrid: return "hybrid";
        case mapType::terrain: return "terrain";
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return "roadmap";
}

std::string GoogleApi::degreesText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end comes from result.ptr. The shortest form of
    // a double needs at most 24 characters, which the buffer holds easily.
    return std::string(buffer, result.ptr);
}

std::string GoogleApi::requestAddress(double latitude, double longitude, std::string_view baseUrl,
                                      std::string_view key) {
    // This function is static and may be called before any instance exists, so the size is made
    // ready here too.
    useType();
    std::string here = degreesText(latitude) + "," + degreesText(longitude);
    std::string a(serviceBase(baseUrl));
    a += kMapPath;
    a += "?center=" + here;
    a += "&zoom=" + std::to_string(zoom);
    a += "&size=" + std::to_string(mapWidth) + "x" + std::to_string(mapHeight);
    a += "&maptype=";
    a += mapTypeName(mapSelected);
    // %7C is the encoded "|" that separates a marker's style from its position; the red marker
    // sits on the centre of the map.
    a += "&markers=color:red%7Clabel:S%7C" + here;
    const double marks[6][2] = {{mark11, mark12}, {mark21, mark22}, {mark31, mark32},
                                {mark41, mark42}, {mark51, mark52}, {mark61, mark62}};
    for (const auto& m : marks)
        a += "&markers=color:blue%7Clabel:T%7C" + degreesText(m[0]) + "," + degreesText(m[1]);
    a += "&key=";
    a += key;
    return a;
}

std::string GoogleApi::redacted(std::string_view address) {
    std::string out;
    std::size_t i = 0;
    while (i < address.size()) {
        // The name counts only at the start of a parameter, so "monkey=1" is left alone.
        // "?zoom=11&key=ab#x" becomes "?zoom=11&key=***#x".
        bool startsParameter = i == 0 || address[i - 1] == '?' || address[i - 1] == '&';
        if (startsParameter && address.substr(i).starts_with("key=")) {
            out += "key=***";
            // Skips the name, then the value up to the next "&" or "#", which the outer loop
            // copies. In running text without either, everything after the key is dropped as well.
            i += 4;
            while (i < address.size() && address[i] != '&' && address[i] != '#') ++i;
            continue;
        }
        out += address[i++];
    }
    return out;
}

// The coordinates are taken by value because the routine outlives the call that started it.
Routine GoogleApi::Map(double latitude, double longitude) {
    Services& services = Engine::current().services();
    const Settings* settings = services.settings;
    if (!settings || !services.http || settings->mapBaseUrl().empty() || settings->mapKey().empty()) {
        Log::info("Karte: kein Kartendienst eingerichtet");
        co_return;
    }
    // The scale of this moment sizes both the request and, below, the box
    // the answer gets, so the two agree even if the window changes meanwhile.
    const float scale = Canvas::scaleFor(Engine::current().screenSize());
    if (mapBox_.x > 0.0f && mapBox_.y > 0.0f) {
        // A box of 300 by 200 at scale 1.5 asks for 450 by 300 pixels, and dividing by the same
        // scale at the end gives 300 by 200 again. The lower bound of 1 keeps a tiny box from
        // asking for a size of 0.
        mapWidth = std::max(1, static_cast<int>(std::lround(mapBox_.x * scale)));
        mapHeight = std::max(1, static_cast<int>(std::lround(mapBox_.y * scale)));
    }
    url = requestAddress(latitude, longitude, settings->mapBaseUrl(), settings->mapKey());
    Log::info("Karte: " + redacted(url));
    std::shared_ptr<HttpRequest> request = services.http->get(url);
    co_await request->wait();

    // A map that did not come would otherwise show an error page's bytes or
    // a broken picture where the map belongs.
    if (!request->ok()) {
        Log::warning("Karte nicht geladen: " + why(*request));
        co_return;
    }
    // A successful status does not prove that the body is a picture, so the decoder decides.
    std::optional<DecodedImage> picture = decodeImage(request->bytes());
    if (!picture) {
        Log::warning("Karte nicht geladen: die Antwort ist kein Bild");
        co_return;
    }
    // Looked up only after the wait, since the image may have gone while the request was running.
    RawImage* target = img.get();
    if (!target) co_return;
    auto texture = std::make_shared<Texture>();
    texture->setPixelsTopDown(picture->width, picture->height, picture->rgba.data());
    target->texture = std::move(texture);
    target->color = glm::vec4(1.0f);
    // One picture pixel on one screen pixel, whatever the canvas scale.
    RectTransform::of(target->object()).setSizeDelta(glm::vec2(picture->width, picture->height) / scale);
    Log::info("Karte geladen: " + std::to_string(picture->width) + "x" + std::to_string(picture->height));
}

}  // namespace korva
