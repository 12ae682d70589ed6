/*
 * Sends requests to a running service and checks the map pictures and HTML pages it answers with.
 * The map helper turns a query string into a decoded picture, so the size test reads width and
 * height and the marker test reads single pixels through at(). Queries meant to fail go through
 * the same helper with the status they should get. The plain TEST cases call the request parser,
 * the projection and the escaper directly and need no server.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "ServiceFixture.h"
#include "platform/storage/ImageCodec.h"
#include "tools/service/Pages.h"
#include "tools/service/StaticMap.h"

namespace korva::service::testing {
namespace {

class MapAndPages : public ServiceFixture {
protected:
    // Gives a picture only for a 200 answer. A caller that expects 400 gets nullopt and can drop
    // it, because the status check has already recorded its result. EXPECT does not leave the
    // function, so the explicit returns are what protect the uses of res below.
    std::optional<DecodedImage> map(const std::string& query, int expectStatus = 200) {
        auto res = client().Get("/maps/api/staticmap?" + query);
        EXPECT_TRUE(res) << query;
        if (!res) return std::nullopt;
        EXPECT_EQ(res->status, expectStatus) << query;
        if (res->status != 200) return std::nullopt;
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
        // The span borrows the response body, so it has to be used up before res goes out of
        // scope.
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(res->body.data()), res->body.size());
        EXPECT_EQ(pictureFormat(bytes), PictureFormat::Png);
        return decodeImage(bytes);
    }
};

struct Pixel {
    int r, g, b;
};

// There is no bounds check: callers keep x and y inside the picture. Coordinates are rounded to
// the nearest pixel, so x = 277.8 reads column 278.
Pixel at(const DecodedImage& image, double x, double y) {
    auto xi = static_cast<std::size_t>(std::lround(x)), yi = static_cast<std::size_t>(std::lround(y));
    // Four bytes per pixel, row after row without padding. In a picture 400 wide, (205, 134)
    // starts at byte (134 * 400 + 205) * 4 = 215220. Alpha is left out of the result.
    const std::uint8_t* p = &image.rgba[(yi * static_cast<std::size_t>(image.width) + xi) * 4];
    return {p[0], p[1], p[2]};
}

TEST_F(MapAndPages, MapHasTheAskedSizeCappedAt1280) {
    struct Case {
        const char* size;
        int width, height;
    };
    // Each side is capped by itself and the ratio is not kept: 2000x300 becomes 1280x300, not
    // 1280x192.
    for (const Case& c : {Case{"640x480", 640, 480}, Case{"1x1", 1, 1}, Case{"2000x300", 1280, 300},
                          Case{"300x5000", 300, 1280}}) {
        auto image = map(std::string("center=52.52,13.40&zoom=11&size=") + c.size);
        ASSERT_TRUE(image) << c.size;
        EXPECT_EQ(image->width, c.width) << c.size;
        EXPECT_EQ(image->height, c.height) << c.size;
    }
}

TEST_F(MapAndPages, BadMapRequestIs400) {
    // Each query has one defect: no size, a zero side, letters for numbers, half a centre, a
    // latitude beyond the pole, too large a zoom, neither centre nor marker, and a marker without
    // a position.
    for (const char* query : {"center=52.52,13.40&zoom=11", "center=52.52,13.40&size=0x100", "center=52.52,13.40&size=axb",
                              "center=52.52&size=100x100", "center=95,13&size=100x100",
                              "center=52.52,13.40&zoom=40&size=100x100", "size=100x100",
                              "center=52.52,13.40&size=100x100&markers=color:red%7Cnowhere"})
        map(query, 400);
}

TEST_F(MapAndPages, MarkersFallWhereWebMercatorPutsThem) {
    // x in Web-Mercator is linear in longitude: 256 * 2^zoom pixels for 360
    // degrees, so 0.05 degrees east at zoom 11 is 72.8 pixels right.
    const double dx = 0.05 / 360.0 * 256.0 * 2048.0;
    // The centre falls on pixel (200, 150), half of 400x300. The second blue position is 42
    // degrees further south, far off the picture, and must not disturb the pins that are on it.
    auto image = map(
        "center=52.52,13.40&zoom=11&size=400x300&maptype=roadmap"
        "&markers=color:red%7Clabel:S%7C52.52,13.40"
        "&markers=color:blue%7Clabel:T%7C52.52,13.45%7C10.0,13.40"
        "&key=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abc");
    ASSERT_TRUE(image);
    // A pin stands on its point; its head is above it. Sample beside the
    // white label dot.
    Pixel red = at(*image, 200 + 5, 150 - 16);
    // Loose channel bounds test the hue only, so a slightly different shade of red still passes.
    EXPECT_GT(red.r, 150);
    EXPECT_LT(red.b, 80);
    Pixel blue = at(*image, 200 + dx + 5, 150 - 16);
    EXPECT_GT(blue.b, 150);
    EXPECT_LT(blue.r, 80);
    Pixel between = at(*image, 200 + dx / 2, 150 - 16);
    EXPECT_FALSE(between.b > 150 && between.r < 80) << "no pin between the two";

    // Over an empty log this loop would pass without checking anything. The search for key=***
    // below needs a line to match and so catches that case.
    for (const auto& line : waitForLogLines(1))
        EXPECT_EQ(line.find("ABCDEFGHIJ"), std::string::npos) << "the key is never logged: " << line;
    auto lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.find("key=***") != std::string::npos; }));
}

TEST(StaticMapRequest, CentreDefaultsToTheFirstMarker) {
    // The parser gets values that are already decoded, hence a plain bar here where the queries
    // sent by HTTP carry %7C.
    std::multimap<std::string, std::string> query{{"size", "100x80"}, {"markers", "color:green|48.1,11.5|48.2,11.6"}};
    MapParse parsed = parseMapRequest(query);
    ASSERT_TRUE(parsed.request) << parsed.error;
    // The first position alone counts; a mean of both would give 48.15.
    EXPECT_DOUBLE_EQ(parsed.request->lat, 48.1);
    EXPECT_DOUBLE_EQ(parsed.request->lon, 11.5);
    ASSERT_EQ(parsed.request->markers.size(), 2u);
    // The centre projects to half the size: 100 / 2 = 50 and 80 / 2 = 40.
    MapPoint p = projectToMap(*parsed.request, 48.1, 11.5);
    EXPECT_DOUBLE_EQ(p.x, 50.0);
    EXPECT_DOUBLE_EQ(p.y, 40.0);
    // North is up.
    EXPECT_LT(projectToMap(*parsed.request, 48.2, 11.5).y, 40.0);
}

TEST_F(MapAndPages, PagesAreGermanHtml) {
    for (const char* path : {"/datenschutz", "/agb", "/blog/", "/markt/seite", "/markt/seite?markt=3", "/maerkte"}) {
        auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
        EXPECT_NE(res->body.find("<html lang=\"de\">"), std::string::npos) << path;
        EXPECT_NE(res->body.find("</html>"), std::string::npos) << path;
    }
    auto market = client().Get("/markt/seite?markt=3");
    ASSERT_TRUE(market);
    EXPECT_NE(market->body.find("Hamburg-Altona"), std::string::npos);
    auto overview = client().Get("/maerkte");
    ASSERT_TRUE(overview);
    EXPECT_NE(overview->body.find("München-Pasing"), std::string::npos);
    // Links in the overview are absolute and start with the address of the server that is running.
    EXPECT_NE(overview->body.find(server_->baseUrl() + "/markt/seite?markt=4"), std::string::npos);
}

TEST_F(MapAndPages, UnknownPathIs404) {
    auto missing = client().Get("/gibtsnicht");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

// The ampersand must not be escaped after the other characters, or the &lt; made from < would turn
// into &amp;lt;.
TEST(Pages, HtmlEscapeCoversEveryMarkupCharacter) {
    EXPECT_EQ(htmlEscape("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
}

}  // namespace
}  // namespace korva::service::testing
