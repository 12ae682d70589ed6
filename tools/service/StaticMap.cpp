/*
 * Turns a static map query into a picture that is computed entirely from formulas, with no map
 * data. parseMapRequest checks the parameters and yields either a request or an error text;
 * drawMap then colours each pixel from its position in the world and paints the pins on top.
 * Ground and pins both go through worldPixel, which keeps them aligned when the centre moves.
 */
#include "tools/service/StaticMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

namespace korva::service {
namespace {

constexpr double kPi = std::numbers::pi;

// Trims spaces, then demands that the number fill the rest: "52.5x", empty text, "inf" and "nan"
// all fail.
std::optional<double> parseDouble(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Unlike parseDouble it trims nothing, so " 5" fails, as do "5.0" and values too large for int.
std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

struct LatLon {
    double lat = 0, lon = 0;
};

// Splits at the first comma; a second one ends up in the longitude text and makes it fail.
std::optional<LatLon> parseLatLon(std::string_view text) {
    auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto lat = parseDouble(text.substr(0, comma));
    auto lon = parseDouble(text.substr(comma + 1));
    if (!lat || !lon || std::abs(*lat) > 90.0 || std::abs(*lon) > 180.0) return std::nullopt;
    return LatLon{*lat, *lon};
}

// Names are matched in lower case only. Otherwise exactly six hex digits after "0x" are needed:
// "0xFF8000" gives 1.0, about 0.5 and 0.
std::optional<Rgb> parseColour(std::string_view text) {
    struct Named {
        std::string_view name;
        Rgb colour;
    };
    static const Named named[] = {
        {"red", {0.85, 0.15, 0.12}},   {"blue", {0.15, 0.35, 0.85}},  {"green", {0.15, 0.6, 0.2}},
        {"yellow", {0.95, 0.8, 0.1}},  {"orange", {0.95, 0.55, 0.1}}, {"purple", {0.55, 0.2, 0.7}},
        {"brown", {0.5, 0.3, 0.15}},   {"gray", {0.5, 0.5, 0.5}},     {"black", {0.05, 0.05, 0.05}},
        {"white", {1.0, 1.0, 1.0}},
    };
    for (const auto& n : named)
        if (text == n.name) return n.colour;
    if (text.size() == 8 && text.starts_with("0x")) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(text.data() + 2, text.data() + 8, value, 16);
        if (ec == std::errc{} && end == text.data() + 8)
            return Rgb{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
    }
    return std::nullopt;
}

// "color:blue|label:T|52.5,13.4|..." -> markers; false when a location is bad.
bool parseMarkerGroup(std::string_view group, std::vector<MapMarker>& out) {
    // Style parts change this running style, and each location copies it, so a style affects only
    // the locations after it: "color:blue|52,13|color:red|53,14" gives a blue pin, then a red one.
    MapMarker style;
    while (!group.empty()) {
        auto bar = group.find('|');
        std::string_view part = group.substr(0, bar);
        group = bar == std::string_view::npos ? std::string_view{} : group.substr(bar + 1);
        if (part.empty()) continue;
        if (part.starts_with("color:")) {
            // An unknown colour keeps the current one instead of failing the group.
            if (auto c = parseColour(part.substr(6))) style.colour = *c;
            continue;
        }
        if (part.starts_with("label:")) {
            std::string_view label = part.substr(6);
            // Only the first byte is kept; an empty label clears an earlier one.
            style.label = label.empty() ? 0 : label.front();
            continue;
        }
        // Skipped explicitly, or it would be read as a location and fail the group.
        if (part.starts_with("size:")) continue;
        auto where = parseLatLon(part);
        if (!where) return false;
        MapMarker marker = style;
        marker.lat = where->lat;
        marker.lon = where->lon;
        out.push_back(marker);
    }
    return true;
}

double worldSize(int zoom) { return 256.0 * std::pow(2.0, zoom); }

// Web Mercator: x grows eastwards from the 180° meridian, y southwards from the top edge. At zoom
// 0 the world is 256 pixels wide, so 0,0 lands on 128,128.
MapPoint worldPixel(double lat, double lon, int zoom) {
    double size = worldSize(zoom);
    // The clamp is the latitude where the projected world becomes square; at 90° the logarithm
    // below would be infinite.
    double s = std::sin(std::clamp(lat, -85.05112878, 85.05112878) * kPi / 180.0);
    return {(lon + 180.0) / 360.0 * size, (0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi)) * size};
}

// Unsigned arithmetic wraps, so negative cells work too, and a cell gets the same value in every
// picture.
std::uint32_t cellHash(std::int64_t x, std::int64_t y) {
    auto h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ (h >> 15);
}

void blend(DecodedImage& image, int x, int y, Rgb c, double alpha) {
    // Pixels outside the image are ignored, which lets drawPin run over the edges.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    auto mixByte = [&](std::uint8_t old, double v) {
        double out = old / 255.0 * (1 - alpha) + std::clamp(v, 0.0, 1.0) * alpha;
        return static_cast<std::uint8_t>(std::lround(out * 255.0));
    };
    image.rgba[i] = mixByte(image.rgba[i], c.r);
    image.rgba[i + 1] = mixByte(image.rgba[i + 1], c.g);
    image.rgba[i + 2] = mixByte(image.rgba[i + 2], c.b);
    image.rgba[i + 3] = 255;
}

// paletteFor fills these by position, so its colour lists must keep this order.
struct Palette {
    Rgb land, block, park, water, street, major;
};

// Any other map type, including an unknown one, gets the last palette.
Palette paletteFor(const std::string& mapType) {
    if (mapType == "satellite" || mapType == "hybrid")
        return {{0.30, 0.36, 0.25}, {0.36, 0.38, 0.33}, {0.22, 0.34, 0.18}, {0.12, 0.2, 0.3}, {0.6, 0.6, 0.58},
                {0.85, 0.8, 0.55}};
    if (mapType == "terrain")
        return {{0.88, 0.9, 0.8}, {0.9, 0.9, 0.84}, {0.7, 0.84, 0.62}, {0.62, 0.78, 0.9}, {1, 1, 1}, {0.98, 0.85, 0.6}};
    return {{0.93, 0.91, 0.87}, {0.95, 0.94, 0.91}, {0.76, 0.88, 0.7}, {0.66, 0.8, 0.94}, {1, 1, 1}, {0.99, 0.86, 0.5}};
}

// The first matching test wins: water covers roads, and roads cover parks and blocks.
Rgb groundAt(const Palette& p, double wx, double wy) {
    // River: a lazy curve across the world, fixed in world pixels so panning
    // keeps it in place.
    double river = 300.0 * std::sin(wx / 900.0) + 180.0 * std::sin(wx / 310.0 + 1.3);
    // fmod keeps the sign of its first argument, so -100 becomes 2900 after the correction below.
    // The river thus repeats every 3000 pixels as a band 22 high.
    double riverY = std::fmod(wy - river, 3000.0);
    if (riverY < 0) riverY += 3000.0;
    if (riverY < 22.0) return p.water;
    double fx = std::fmod(wx, 256.0), fy = std::fmod(wy, 256.0);
    if (fx < 0) fx += 256.0;
    if (fy < 0) fy += 256.0;
    if (fx < 4.0 || fy < 4.0) return p.major;
    double bx = std::fmod(fx, 64.0), by = std::fmod(fy, 64.0);
    if (bx < 2.0 || by < 2.0) return p.street;
    // floor puts -10 into cell -1; plain truncation would merge it with cell 0.
    auto cell = cellHash(static_cast<std::int64_t>(std::floor(wx / 64.0)), static_cast<std::int64_t>(std::floor(wy / 64.0)));
    // Tested before the land margin, so a park fills its cell right up to the streets.
    if (cell % 9 == 0) return p.park;
    if (bx < 6.0 || by < 6.0 || bx > 60.0 || by > 60.0) return p.land;
    return p.block;
}

// The point of the pin sits at `at`, and the centre of its round head lies 16 pixels above.
void drawPin(DecodedImage& image, MapPoint at, const MapMarker& marker) {
    const double radius = 9.0, lift = 16.0;
    // The box is padded beyond the radius to take in the outline; pixels outside the shape stay
    // untouched.
    int x0 = static_cast<int>(std::floor(at.x - radius - 2)), x1 = static_cast<int>(std::ceil(at.x + radius + 2));
    int y0 = static_cast<int>(std::floor(at.y - lift - radius - 2)), y1 = static_cast<int>(std::ceil(at.y + 1));
    Rgb outline = {marker.colour.r * 0.55, marker.colour.g * 0.55, marker.colour.b * 0.55};
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double dx = x + 0.5 - at.x, dy = y + 0.5 - (at.y - lift);
            double d = std::sqrt(dx * dx + dy * dy);
            // The tip: a triangle from the head down to the point itself.
            double t = (y + 0.5 - (at.y - lift)) / lift;
            // The half-width shrinks linearly from 6.75 at the head's centre (t = 0) to 0 at the
            // point (t = 1).
            bool inTip = t >= 0 && t <= 1 && std::abs(dx) <= radius * 0.75 * (1 - t);
            if (d <= radius + 1.2 || inTip) blend(image, x, y, outline, 1.0);
            // Painted over the outline colour but 1.2 pixels narrower, which leaves a dark rim.
            if (d <= radius || (inTip && std::abs(dx) <= radius * 0.75 * (1 - t) - 1.2))
                blend(image, x, y, marker.colour, 1.0);
            // A label shows only as a white dot; its character is not drawn.
            if (marker.label && d <= 3.0) blend(image, x, y, Rgb{1, 1, 1}, 1.0);
        }
}

}  // namespace

// The first invalid parameter ends parsing with its error text and leaves out.request empty;
// markers collected up to then are dropped.
MapParse parseMapRequest(const std::multimap<std::string, std::string>& query) {
    MapParse out;
    MapRequest request;
    auto one = [&](const char* key) -> std::optional<std::string> {
        auto it = query.find(key);
        if (it == query.end()) return std::nullopt;
        return it->second;
    };
    auto size = one("size");
    if (!size) {
        out.error = "Parameter size fehlt (z. B. size=640x480).";
        return out;
    }
    // "640x480" splits into 640 and 480; "640x480x2" fails because parseInt must use up "480x2".
    auto x = size->find('x');
    auto w = x == std::string::npos ? std::nullopt : parseInt(std::string_view(*size).substr(0, x));
    auto h = x == std::string::npos ? std::nullopt : parseInt(std::string_view(*size).substr(x + 1));
    if (!w || !h || *w <= 0 || *h <= 0) {
        out.error = "Ungültige Größe: " + *size;
        return out;
    }
    // Oversized requests are cut to the limit rather than refused, each side on its own, so the
    // proportions can change.
    request.width = std::min(*w, MapRequest::kMaxSide);
    request.height = std::min(*h, MapRequest::kMaxSide);
    if (auto zoom = one("zoom")) {
        auto z = parseInt(*zoom);
        if (!z || *z < 0 || *z > 21) {
            out.error = "Ungültige Zoomstufe: " + *zoom;
            return out;
        }
        request.zoom = *z;
    }
    if (auto type = one("maptype")) request.mapType = *type;
    // Unlike the other keys, markers may repeat. Equal keys keep their insertion order, which
    // decides the fallback centre and which pin is on top.
    auto [first, last] = query.equal_range("markers");
    for (auto it = first; it != last; ++it)
        if (!parseMarkerGroup(it->second, request.markers)) {
            out.error = "Ungültige Markierung: " + it->second;
            return out;
        }
    // An explicit centre wins; without one the map centres on the first marker, not on the middle
    // of them all.
    if (auto center = one("center")) {
        auto where = parseLatLon(*center);
        if (!where) {
            out.error = "Ungültiger Mittelpunkt: " + *center;
            return out;
        }
        request.lat = where->lat;
        request.lon = where->lon;
    } else if (!request.markers.empty()) {
        request.lat = request.markers.front().lat;
        request.lon = request.markers.front().lon;
    } else {
        out.error = "Parameter center oder markers fehlt.";
        return out;
    }
    out.request = std::move(request);
    return out;
}

// Gives image coordinates, with the request's centre in the middle; the result may lie outside the
// picture.
MapPoint projectToMap(const MapRequest& request, double lat, double lon) {
    MapPoint centre = worldPixel(request.lat, request.lon, request.zoom);
    MapPoint p = worldPixel(lat, lon, request.zoom);
    double size = worldSize(request.zoom);
    double dx = p.x - centre.x;
    // The shorter way round the date line.
    if (dx > size / 2) dx -= size;
    // At zoom 0, with the centre at 179° and a marker at -179°, dx is about -254.6; adding 256
    // puts the pin 1.4 pixels to the right.
    if (dx < -size / 2) dx += size;
    return {request.width / 2.0 + dx, request.height / 2.0 + (p.y - centre.y)};
}

DecodedImage drawMap(const MapRequest& request) {
    DecodedImage image;
    image.width = request.width;
    image.height = request.height;
    image.rgba.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4, 255);
    Palette palette = paletteFor(request.mapType);
    MapPoint centre = worldPixel(request.lat, request.lon, request.zoom);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Samples the middle of each pixel. Positions past the world's edge are allowed, as
            // groundAt also takes negative values.
            double wx = centre.x - image.width / 2.0 + x + 0.5, wy = centre.y - image.height / 2.0 + y + 0.5;
            blend(image, x, y, groundAt(palette, wx, wy), 1.0);
        }
    // Pins come after the ground, and later markers cover earlier ones.
    for (const auto& marker : request.markers) drawPin(image, projectToMap(request, marker.lat, marker.lon), marker);
    return image;
}

}  // namespace korva::service
