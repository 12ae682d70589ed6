#pragma once
#include <optional>
#include <span>
#include <string>

namespace korva::service {

struct Market {
    int id = 0;
    std::string name;
    std::string city;
    std::string street;
    double lat = 0, lon = 0;  // degrees
};

struct NearestMarket {
    const Market* market = nullptr;
    double kilometres = 0;
};

// The built-in table of the chain's markets (German cities).
std::span<const Market> markets();
const Market* marketById(int id);

// Great-circle distance on a sphere of the mean earth radius.
double greatCircleKilometres(double lat1, double lon1, double lat2, double lon2);

// Nearest market of the table; nullopt only for an empty table.
std::optional<NearestMarket> nearestMarket(double lat, double lon);

}  // namespace korva::service
