/*
 * Keeps a fixed list of markets and searches it from front to back, by id or by distance from a
 * point. nearestMarket measures the great circle to each row and keeps the smallest. Results are
 * pointers into the one shared table, not copies, so nobody has to free them.
 */
#include "tools/service/MarketTable.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace korva::service {

std::span<const Market> markets() {
    // Built on the first call and kept until the program ends. The span and the pointers handed
    // out stay valid because nothing changes the vector afterwards.
    static const std::vector<Market> table{
        {1, "Korva Markt Berlin-Spandau", "Berlin", "Klosterstraße 12", 52.5351, 13.1995},
        {2, "Korva Markt Berlin-Marzahn", "Berlin", "Märkische Allee 180", 52.5433, 13.5631},
        {3, "Korva Markt Hamburg-Altona", "Hamburg", "Große Bergstraße 40", 53.5503, 9.9357},
        {4, "Korva Markt München-Pasing", "München", "Landsberger Straße 480", 48.1447, 11.4616},
        {5, "Korva Markt Köln-Ehrenfeld", "Köln", "Venloer Straße 310", 50.9493, 6.9146},
        {6, "Korva Markt Frankfurt-Höchst", "Frankfurt am Main", "Königsteiner Straße 25", 50.1024, 8.5428},
        {7, "Korva Markt Stuttgart-Feuerbach", "Stuttgart", "Stuttgarter Straße 95", 48.8120, 9.1590},
        {8, "Korva Markt Düsseldorf-Bilk", "Düsseldorf", "Friedrichstraße 140", 51.2094, 6.7755},
        {9, "Korva Markt Leipzig-Paunsdorf", "Leipzig", "Paunsdorfer Allee 1", 51.3442, 12.4580},
        {10, "Korva Markt Dresden-Striesen", "Dresden", "Borsbergstraße 30", 51.0463, 13.7855},
        {11, "Korva Markt Hannover-Linden", "Hannover", "Limmerstraße 60", 52.3705, 9.7075},
        {12, "Korva Markt Nürnberg-Langwasser", "Nürnberg", "Breslauer Straße 350", 49.4050, 11.1405},
        {13, "Korva Markt Bremen-Walle", "Bremen", "Waller Heerstraße 105", 53.0910, 8.7710},
        {14, "Korva Markt Dortmund-Hörde", "Dortmund", "Hermannstraße 70", 51.4870, 7.5040},
        {15, "Korva Markt Essen-Rüttenscheid", "Essen", "Rüttenscheider Straße 200", 51.4340, 7.0050},
        {16, "Korva Markt Münster-Gievenbeck", "Münster", "Dieckmannstraße 120", 51.9620, 7.5700},
        {17, "Korva Markt Freiburg-Haslach", "Freiburg im Breisgau", "Carl-Kistner-Straße 20", 47.9870, 7.8080},
        {18, "Korva Markt Kiel-Gaarden", "Kiel", "Werftstraße 210", 54.3120, 10.1500},
        {19, "Korva Markt Rostock-Lütten Klein", "Rostock", "Rügener Straße 15", 54.1430, 12.0580},
        {20, "Korva Markt Erfurt-Nord", "Erfurt", "Mittelhäuser Straße 8", 51.0060, 11.0230},
        {21, "Korva Markt Saarbrücken-Burbach", "Saarbrücken", "Bergstraße 50", 49.2420, 6.9540},
    };
    return table;
}

const Market* marketById(int id) {
    for (const auto& m : markets())
        if (m.id == id) return &m;
    // An id without a row gives null, so the result has to be checked before use.
    return nullptr;
}

double greatCircleKilometres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kEarthRadiusKm = 6371.0088;
    constexpr double kRad = std::numbers::pi / 180.0;
    double dLat = (lat2 - lat1) * kRad, dLon = (lon2 - lon1) * kRad;
    // Haversine formula, which stays accurate for short distances. One degree along the equator
    // gives a = sin²(0.5°), about 0.0000762, and so about 111.2 km.
    double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // For nearly opposite points rounding can lift the root just above 1, where asin would return
    // NaN; the cap prevents that.
    return 2.0 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

std::optional<NearestMarket> nearestMarket(double lat, double lon) {
    std::optional<NearestMarket> best;
    for (const auto& m : markets()) {
        double km = greatCircleKilometres(lat, lon, m.lat, m.lon);
        // The first row is taken unconditionally. The strict comparison keeps the earlier row when
        // two are equally far.
        if (!best || km < best->kilometres) best = NearestMarket{&m, km};
    }
    return best;
}

}  // namespace korva::service
