/*
 * Checks which market the service names for a position, how far away it says it is, and who may
 * ask. Two tests call the distance function and the market table directly. The others post user,
 * password, latitude and longitude through ask() and read the status and the JSON answer. The
 * access data are server options, so each of these tests calls startServer itself before its first
 * request.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ServiceFixture.h"
#include "tools/service/MarketTable.h"

namespace korva::service::testing {
namespace {

using nlohmann::json;

class Market : public ServiceFixture {
protected:
    // Empty on purpose: it replaces the fixture's own SetUp, so no server runs before a test has
    // chosen its options.
    void SetUp() override {}
    // The position is passed as text, so decimal commas and malformed numbers reach the service
    // unchanged.
    httplib::Result ask(const std::string& user, const std::string& password, const std::string& lat,
                        const std::string& lon) {
        return postForm("/markt", {{"user", user}, {"password", password}, {"lat", lat}, {"lon", lon}});
    }
};

TEST(MarketTable, GreatCircleDistanceMatchesKnownArcs) {
    // Along a meridian the arc is exact: 1 degree = 6371.0088 * pi / 180 km.
    EXPECT_NEAR(greatCircleKilometres(50.0, 8.0, 51.0, 8.0), 111.195, 0.01);
    // A quarter of the equator.
    EXPECT_NEAR(greatCircleKilometres(0.0, 0.0, 0.0, 90.0), 10007.56, 0.1);
    // Berlin (Brandenburger Tor) to Hamburg (Rathaus), about 255 km.
    EXPECT_NEAR(greatCircleKilometres(52.5163, 13.3777, 53.5503, 9.9920), 255.0, 2.0);
    // Equal points are the edge case where rounding can push an inverse sine or cosine out of its
    // range; a NaN would fail this check too.
    EXPECT_NEAR(greatCircleKilometres(48.0, 11.0, 48.0, 11.0), 0.0, 1e-9);
}

TEST(MarketTable, HoldsAboutTwentyMarketsInGermany) {
    EXPECT_GE(markets().size(), 18u);
    for (const auto& m : markets()) {
        EXPECT_TRUE(m.lat > 47.2 && m.lat < 55.1 && m.lon > 5.8 && m.lon < 15.1) << m.name;
        // Compares addresses: the lookup must return the table's own entry, not a copy. Two
        // markets with the same id would fail here as well.
        EXPECT_EQ(marketById(m.id), &m);
    }
}

TEST_F(Market, NamesTheNearestMarketWithItsDistanceInWholeKilometres) {
    startServer({});
    struct Case {
        const char* lat;
        const char* lon;
        const char* market;
        // The distance is a JSON string, so an answer with the number 11 would not equal "11".
        const char* distance;
    };
    // One degree of latitude is about 111.2 km, so 0.1 degree gives 11. A degree of longitude
    // shrinks with the cosine of the latitude: 0.09 * 111.2 * cos(53.09) is about 6.0.
    const Case cases[] = {
        {"54.412", "10.15", "Korva Markt Kiel-Gaarden", "11"},          // 0.1 degree north of the market
        {"47.987", "7.808", "Korva Markt Freiburg-Haslach", "0"},        // at the market
        {"48.1374", "11.5755", "Korva Markt München-Pasing", "8"},      // Marienplatz, 8.49 km
        {"52,5351", "13,1995", "Korva Markt Berlin-Spandau", "0"},       // decimal comma from a German device
        {"53.0910", "8.6810", "Korva Markt Bremen-Walle", "6"},          // 0.09 degree west at 53.09 N
    };
    for (const Case& c : cases) {
        auto res = ask("", "", c.lat, c.lon);
        ASSERT_TRUE(res) << c.lat;
        ASSERT_EQ(res->status, 200) << c.lat;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        // With exceptions off, broken JSON gives a discarded value, which is no object, and the
        // check below prints the body.
        json answer = json::parse(res->body, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << res->body;
        EXPECT_EQ(answer["marktname"], c.market) << c.lat << "," << c.lon;
        EXPECT_EQ(answer["distance"], c.distance) << c.lat << "," << c.lon;
        EXPECT_EQ(answer["valuesLoaded"], true);
        ASSERT_TRUE(answer["url"].is_string());
        EXPECT_TRUE(answer["url"].get<std::string>().starts_with(server_->baseUrl() + "/markt/seite"));
    }
}

TEST_F(Market, WrongAccessDataGet401) {
    ServerOptions options;
    options.marketUser = "app";
    options.marketPassword = "geheim-123";
    startServer(options);
    struct Case {
        const char* user;
        const char* password;
        int status;
    };
    // The near misses are one character short, one too long and a capital letter in the user name,
    // so a prefix match or a comparison that ignores case would show.
    for (const Case& c : {Case{"app", "geheim-123", 200}, Case{"app", "geheim-12", 401}, Case{"app", "geheim-1234", 401},
                          Case{"App", "geheim-123", 401}, Case{"", "", 401}}) {
        auto res = ask(c.user, c.password, "52.5", "13.4");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.user << " / " << c.password;
    }
    auto lines = waitForLogLines(5);
    EXPECT_EQ(lines.size(), 5u);
    // All the passwords sent, right or wrong, start with this word, except the empty one, so
    // refused attempts must stay out of the log too.
    for (const auto& line : lines) EXPECT_EQ(line.find("geheim"), std::string::npos) << line;
}

TEST_F(Market, DefaultAccessDataAreBothEmpty) {
    startServer({});
    auto empty = ask("", "", "52.5", "13.4");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    // Empty access data do not mean open to everyone: a user name that differs from the empty one
    // is refused.
    auto other = ask("jemand", "", "52.5", "13.4");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 401);
}

TEST_F(Market, UnparseablePositionIs400) {
    startServer({});
    struct Case {
        const char* lat;
        const char* lon;
    };
    // One comma may stand for the decimal point, two may not. "nan" needs its own check because
    // comparing NaN with a limit is false either way, and "13.4x" shows that the whole text has to
    // be a number.
    for (const Case& c : {Case{"", "13.4"}, Case{"abc", "13.4"}, Case{"52.5", "13.4x"}, Case{"95", "13.4"},
                          Case{"52.5", "-181"}, Case{"nan", "13.4"}, Case{"52,5,1", "13.4"}}) {
        auto res = ask("", "", c.lat, c.lon);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << c.lat << " " << c.lon;
    }
}

}  // namespace
}  // namespace korva::service::testing
