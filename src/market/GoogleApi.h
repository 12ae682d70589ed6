#pragma once
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace korva {

class RawImage;
class Settings;

// The map picture of the market view: a raw image that shows a static map
// around the device with the markets marked. While it is active it keeps the
// location service running and follows the last known position.
//
// The map parameters are shared by every instance and live for the process.
class GoogleApi : public Cloneable<GoogleApi> {
public:
    enum class mapType : int { roadmap = 0, satellite = 1, hybrid = 2, terrain = 3 };

    static Ref<RawImage> img;
    static std::string url;  // the last map address, key included: never log it as it is
    static double lat;
    static double lon;
    static int zoom;
    static int mapWidth;
    static int mapHeight;
    static double mark01, mark02;
    static double mark11, mark12, mark21, mark22, mark31, mark32;
    static double mark41, mark42, mark51, mark52, mark61, mark62;
    static mapType mapSelected;

    GoogleApi();

    void Start() override;
    void Update() override;

    // Fetches the map centred on (latitude, longitude) from the configured
    // map service and puts it into `img` at its own pixel size. Without a
    // configured service or key, or when the answer is no picture, `img`
    // keeps what it had and a line in the log says why.
    static Routine Map(double latitude, double longitude);

    // The six market markers from the installation's positions; pairs the
    // settings do not give stay at 0.
    static void configure(const Settings& settings);
    // The size of the map picture to ask for, in screen pixels.
    static void setMapSize(glm::ivec2 pixels);
    // The box the scene lays the map out in, in canvas units. From then on
    // each request asks for as many pixels as the box covers on the screen
    // of that moment, and the picture comes back filling the box: a window
    // resized after the scene was built neither blows the map up over the
    // text below it nor shrinks it. A later setMapSize takes over again.
    static void setMapBox(glm::vec2 canvasUnits);

    // The request address for the map around (latitude, longitude).
    static std::string requestAddress(double latitude, double longitude, std::string_view baseUrl,
                                      std::string_view key);
    // The address with the key's value replaced by "***", for the log.
    static std::string redacted(std::string_view address);
    // The shortest decimal text that reads back as the same double, always
    // with a point.
    static std::string degreesText(double value);
    static const char* mapTypeName(mapType type);

    std::string typeName() const override { return "GoogleApi"; }

private:
    // Screen size and the other first-use values, once per process.
    static void useType();

    static glm::vec2 mapBox_;  // zero: none given
};

}  // namespace korva
