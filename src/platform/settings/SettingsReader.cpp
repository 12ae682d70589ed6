/*
 * Checks and stores setting values that come from a JSON document or from environment variables.
 * Both sources end in applyValue, which holds the type and range rule of each key and answers with
 * a phrase that the caller completes with a position or a variable name. Since the parsed tree has
 * no positions, the document's text is scanned a second time to place errors and warnings.
 * Processing stops at the first problem, and values applied before it remain in the target, so the
 * caller has to discard the target on error. Writing settings back out as JSON is done here too.
 */
#include "SettingsReader.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace korva {
namespace {

using nlohmann::json;

// The error text for marketPositions in applyValue spells this number out, so the two must change
// together.
constexpr std::size_t kMarketCount = 6;

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

TextPosition positionAt(std::string_view text, std::size_t offset) {
    TextPosition pos;
    offset = std::min(offset, text.size());
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++pos.line;
            pos.column = 1;
        } else {
            ++pos.column;
        }
    }
    return pos;
}

std::string where(std::string_view origin, TextPosition pos) {
    return std::string(origin) + ": line " + std::to_string(pos.line) + ", column " + std::to_string(pos.column);
}

// The parsed tree keeps no positions, so the top-level keys are found again
// in the (already validated) text: strings at object depth 1 that follow "{"
// or ",". A repeated key is reported where it last appears, as that is the
// value the parser kept.
std::map<std::string, std::size_t> topLevelKeyOffsets(std::string_view text) {
    std::map<std::string, std::size_t> offsets;
    int depth = 0;
    // expectKey means the next string at depth 1 is a key, and isKey remembers that answer until
    // the string closes. In {"a":[1,2],"b":3} the comma inside the array is at depth 2 and sets
    // nothing, while the one after it is at depth 1 and marks "b" as a key.
    bool inString = false, escaped = false, expectKey = false, isKey = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Brackets, commas and escaped quotes inside a string must not change the depth or end the
        // string early.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
                if (isKey) {
                    std::string quoted(text.substr(start, i - start + 1));
                    offsets[json::parse(quoted).get<std::string>()] = start;
                }
            }
            continue;
        }
        switch (c) {
            case '{':
            case '[':
                ++depth;
                expectKey = (c == '{' && depth == 1);
                break;
            case '}':
            case ']':
                --depth;
                break;
            case ',':
                expectKey = (depth == 1);
                break;
            case '"':
                inString = true;
                isKey = expectKey && depth == 1;
                // Cleared once a string starts, so a text value after the colon is not taken for a
                // key.
                expectKey = false;
                start = i;
                break;
            default:
                break;
        }
    }
    return offsets;
}

bool isLatitude(const json& v) { return v.is_number() && std::fabs(v.get<double>()) <= 90.0; }
bool isLongitude(const json& v) { return v.is_number() && std::fabs(v.get<double>()) <= 180.0; }

// All or nothing: one malformed or out-of-range pair rejects the whole list, and the positions
// already stored stay as they were.
std::optional<std::vector<std::pair<double, double>>> readPositions(const json& value) {
    if (!value.is_array() || value.size() != kMarketCount) return std::nullopt;
    std::vector<std::pair<double, double>> out;
    for (const auto& pair : value) {
        if (!pair.is_array() || pair.size() != 2 || !isLatitude(pair[0]) || !isLongitude(pair[1]))
            return std::nullopt;
        out.emplace_back(pair[0].get<double>(), pair[1].get<double>());
    }
    return out;
}

// The outer optional tells whether the value was acceptable, the inner one whether there is a
// location. A JSON null therefore gives a filled outer and an empty inner optional, which clears
// the location, while a malformed value gives an empty outer one. The size test also refuses extra
// members.
std::optional<std::optional<Location>> readLocation(const json& value) {
    if (value.is_null()) return std::optional<Location>{};
    if (!value.is_object() || value.size() != 2 || !value.contains("lat") || !value.contains("lon"))
        return std::nullopt;
    if (!isLatitude(value["lat"]) || !isLongitude(value["lon"])) return std::nullopt;
    return std::optional<Location>{Location{value["lat"].get<double>(), value["lon"].get<double>()}};
}

// Decides how an environment variable is read: Text is taken as it stands, Json is parsed first.
// The "network" key counts as Text, so its variable needs no quotes.
enum class KeyKind { Text, Json };

KeyKind kindOf(std::string_view key) {
    return (key == "marketPositions" || key == "location" || key == "cameraFov" || key == "markerSize") ? KeyKind::Json
                                                                                                     : KeyKind::Text;
}

}  // namespace

// Gives the member behind a plain text key, or null for a key that has its own rule in applyValue.
// A key added here must count as Text in kindOf, or its variable would have to be written as
// quoted JSON.
std::string* SettingsReader::textField(std::string_view key) {
    Settings& s = target_;
    if (key == "catalogueBaseUrl") return &s.catalogueBaseUrl_;
    if (key == "marketServiceUrl") return &s.marketServiceUrl_;
    if (key == "marketUser") return &s.marketUser_;
    if (key == "marketPassword") return &s.marketPassword_;
    if (key == "legalBaseUrl") return &s.legalBaseUrl_;
    if (key == "blogUrl") return &s.blogUrl_;
    if (key == "marketPageUrl") return &s.marketPageUrl_;
    if (key == "marketOverviewUrl") return &s.marketOverviewUrl_;
    if (key == "mapBaseUrl") return &s.mapBaseUrl_;
    if (key == "mapKey") return &s.mapKey_;
    return nullptr;
}

std::optional<std::string> SettingsReader::applyValue(std::string_view key, const json& value) {
    if (std::string* field = textField(key)) {
        if (!value.is_string()) return "must be a text";
        *field = value.get<std::string>();
        return std::nullopt;
    }
    if (key == "network") {
        // Comparing with a value of another JSON type is simply false, so no separate type check
        // is needed.
        if (value == "reachable" || value == "unreachable") {
            target_.networkReachable_ = (value == "reachable");
            return std::nullopt;
        }
        return "must be \"reachable\" or \"unreachable\"";
    }
    if (key == "marketPositions") {
        auto positions = readPositions(value);
        if (!positions) return "must hold six [lat, lon] pairs of numbers in degrees";
        target_.marketPositions_ = std::move(*positions);
        return std::nullopt;
    }
    if (key == "location") {
        auto location = readLocation(value);
        if (!location) return "must be {\"lat\": number, \"lon\": number} in degrees, or null";
        target_.location_ = *location;
        return std::nullopt;
    }
    if (key == "cameraFov") {
        // The type is tested first, because get<double>() throws on a value that is not a number.
        // Both limits are themselves accepted.
        if (!value.is_number() || !(value.get<double>() >= 10.0 && value.get<double>() <= 170.0))
            return "must be the horizontal field of view in degrees, 10 to 170";
        target_.cameraFov_ = value.get<double>();
        return std::nullopt;
    }
    if (key == "markerSize") {
        if (!value.is_number() || !(value.get<double>() >= 0.02 && value.get<double>() <= 2.0))
            return "must be the marker's side in metres, 0.02 to 2";
        target_.markerSize_ = value.get<double>();
        return std::nullopt;
    }
    return "is no setting";
}

namespace {
// Finds where a document fails to read without building it. The DOM parser
// reports some faults (a number too large for a double) as errors that carry
// no position; the event parser hands every fault its position.
struct FaultFinder : json::json_sax_t {
    // Stays 0 unless parse_error is called, which faultOffset reads as "no fault found".
    std::size_t byte = 0;
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false ends the parse; the other callbacks return true so that it runs on to the
    // fault.
    bool parse_error(std::size_t position, const std::string&, const json::exception&) override {
        byte = position;
        return false;
    }
};

std::size_t faultOffset(std::string_view text) {
    FaultFinder finder;
    json::sax_parse(text.begin(), text.end(), &finder);
    // The parser counts bytes from one, while positionAt expects an offset from zero.
    return finder.byte > 0 ? finder.byte - 1 : 0;
}
}  // namespace

std::optional<std::string> SettingsReader::applyDocument(std::string_view text, std::string_view origin,
                                                         std::vector<std::string>& warnings) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // The library's own message quotes the text it last read, which may be
        // a secret, so only the position is passed on.
        std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        // Input that stops too early is reported one past its last byte. A text of 10 bytes cut
        // short gives byte 11 and offset 10, which equals text.size().
        std::string what = offset >= text.size() ? "the text ends before the JSON does" : "not valid JSON";
        return where(origin, positionAt(text, offset)) + ": " + what;
    } catch (const json::exception&) {
        // Valid syntax the library still cannot hold, such as 1e400.
        return where(origin, positionAt(text, faultOffset(text))) + ": a number is out of range";
    }
    if (!doc.is_object()) return where(origin, {}) + ": the settings must be one JSON object";

    // The scan relies on balanced brackets and well-formed strings, so it may only run after the
    // parse above has succeeded.
    auto offsets = topLevelKeyOffsets(text);
    auto positionOf = [&](const std::string& key) {
        auto it = offsets.find(key);
        return positionAt(text, it == offsets.end() ? 0 : it->second);
    };
    // In the order of the text, so the first problem reported is the first
    // one a reader of the file comes to.
    std::vector<std::string> order;
    // The library's default object type yields its keys sorted by name, hence the sort by offset
    // that follows.
    for (const auto& item : doc.items()) order.push_back(item.key());
    std::sort(order.begin(), order.end(),
              [&](const std::string& a, const std::string& b) { return offsets[a] < offsets[b]; });
    for (const auto& key : order) {
        const json& value = doc[key];
        const auto& known = Settings::keys();
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            warnings.push_back(where(origin, positionOf(key)) + ": unknown key \"" + key + "\" ignored");
            continue;
        }
        if (auto problem = applyValue(key, value))
            return where(origin, positionOf(key)) + ": \"" + key + "\" " + *problem;
    }
    return std::nullopt;
}

// Must run after applyDocument for the variables to win. It asks for the name of each known key
// and does not list the environment, so a misspelled variable goes unnoticed.
std::optional<std::string> SettingsReader::applyEnvironment(const EnvLookup& env) {
    for (const auto& key : Settings::keys()) {
        std::string name = Settings::envName(key);
        std::optional<std::string> raw = env(name);
        if (!raw) continue;
        json value;
        if (kindOf(key) == KeyKind::Text) {
            // Makes a JSON string of the raw text, so quotes typed into the variable become part
            // of the value.
            value = *raw;
        } else {
            try {
                value = json::parse(*raw);
            } catch (const json::parse_error& e) {
                // Only the position and the variable's name are given; the library's own message
                // could quote the value.
                return "environment variable " + name + ": not valid JSON (column " + std::to_string(e.byte) + ")";
            } catch (const json::exception&) {
                return "environment variable " + name + ": a number is out of range";
            }
        }
        if (auto problem = applyValue(key, value)) return "environment variable " + name + ": " + *problem;
    }
    return std::nullopt;
}

// The ordered type keeps the keys in the order they are assigned here. With redact set, a secret
// that has a value becomes "***" and an empty one stays empty, so the dump still shows which are
// set. Without it, secrets come out in plain text.
nlohmann::ordered_json SettingsReader::toJson(const Settings& s, bool redact) {
    nlohmann::ordered_json out;
    auto secret = [&](const std::string& value) -> std::string {
        return redact && !value.empty() ? "***" : value;
    };
    out["catalogueBaseUrl"] = s.catalogueBaseUrl_;
    out["marketServiceUrl"] = s.marketServiceUrl_;
    out["marketUser"] = secret(s.marketUser_);
    out["marketPassword"] = secret(s.marketPassword_);
    out["legalBaseUrl"] = s.legalBaseUrl_;
    out["blogUrl"] = s.blogUrl_;
    out["marketPageUrl"] = s.marketPageUrl_;
    out["marketOverviewUrl"] = s.marketOverviewUrl_;
    out["mapBaseUrl"] = s.mapBaseUrl_;
    out["mapKey"] = secret(s.mapKey_);
    auto positions = nlohmann::ordered_json::array();
    // Each pair becomes a two-element array, the shape readPositions accepts.
    for (const auto& [lat, lon] : s.marketPositions_) positions.push_back({lat, lon});
    out["marketPositions"] = positions;
    // A missing location is written as null, which readLocation reads back as no location.
    if (s.location_)
        out["location"] = {{"lat", s.location_->lat}, {"lon", s.location_->lon}};
    else
        out["location"] = nullptr;
    out["network"] = s.networkReachable_ ? "reachable" : "unreachable";
    out["cameraFov"] = s.cameraFov_;
    out["markerSize"] = s.markerSize_;
    return out;
}

}  // namespace korva
