#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/ImageCodec.h"
#include "tools/service/PictureRenderer.h"

namespace korva::service {

struct MapMarker {
    double lat = 0, lon = 0;
    Rgb colour{0.85, 0.15, 0.12};
    char label = 0;
};

struct MapRequest {
    static constexpr int kMaxSide = 1280;
    int width = 0, height = 0;
    double lat = 0, lon = 0;
    int zoom = 11;
    std::string mapType = "roadmap";
    std::vector<MapMarker> markers;
};

struct MapParse {
    std::optional<MapRequest> request;
    std::string error;  // German, for the 400 answer
};

// From the query of a static-map request: "size=WxH" (each side capped at
// 1280), "center=lat,lon", "zoom", "maptype" and any number of "markers"
// groups "color:red|label:S|lat,lon|lat,lon...". Without a centre the first
// marker is the centre.
MapParse parseMapRequest(const std::multimap<std::string, std::string>& query);

// Pixel position of a point in the map picture (Web-Mercator), x right, y down.
struct MapPoint {
    double x = 0, y = 0;
};
MapPoint projectToMap(const MapRequest& request, double lat, double lon);

// A schematic map: blocks, streets, a river, parks, and the markers as pins.
DecodedImage drawMap(const MapRequest& request);

}  // namespace korva::service
