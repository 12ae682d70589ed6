#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korva {

// A desktop stand-in for the phone's position, in degrees.
struct Location {
    double lat = 0;
    double lon = 0;
};

class Settings;
struct SettingsResult;

// Looks up an environment variable; empty when it is not set. Tests pass their
// own so they never touch the process environment.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The installation's addresses, access data and desktop stand-ins, read from
// one JSON file and overridable per key through KORVA_<KEY_IN_UPPER_SNAKE>.
//
// Secret values (market access data, map key) never leave this class except
// through their own accessors: error texts carry no values at all, and the
// dump masks them.
class Settings {
public:
    Settings();  // the defaults: everything points at the local stand-in service

    // A missing file gives the defaults. The file must be a regular file of at
    // most 1 MiB: a FIFO, a device, a folder or a larger file is an error
    // naming what it is. A file that is not valid JSON, or a key
    // with a value of the wrong type, is an error naming the line and column.
    // Unknown keys are warned about once each and ignored.
    static SettingsResult load(const std::string& path);
    static SettingsResult load(const std::string& path, const EnvLookup& env);
    // The same rules for a text that is not in a file; `origin` names it in
    // messages.
    static SettingsResult parse(std::string_view text, const EnvLookup& env = noEnvironment(),
                                std::string_view origin = "settings");
    // For tests and fixed texts: throws std::invalid_argument with the error
    // text when the text is malformed.
    static Settings fromJsonText(std::string_view text, const EnvLookup& env = noEnvironment());

    static EnvLookup processEnvironment();
    static EnvLookup noEnvironment();
    // "catalogueBaseUrl" -> "KORVA_CATALOGUE_BASE_URL"
    static std::string envName(std::string_view key);
    static const std::vector<std::string>& keys();
    static bool isSecret(std::string_view key);

    // JSON text of every key, secrets that are set shown as "***".
    std::string dumpRedacted() const;

    const std::string& catalogueBaseUrl() const { return catalogueBaseUrl_; }
    const std::string& marketServiceUrl() const { return marketServiceUrl_; }
    const std::string& marketUser() const { return marketUser_; }
    const std::string& marketPassword() const { return marketPassword_; }
    const std::string& legalBaseUrl() const { return legalBaseUrl_; }
    const std::string& blogUrl() const { return blogUrl_; }
    const std::string& marketPageUrl() const { return marketPageUrl_; }
    const std::string& marketOverviewUrl() const { return marketOverviewUrl_; }
    const std::string& mapBaseUrl() const { return mapBaseUrl_; }
    const std::string& mapKey() const { return mapKey_; }
    const std::vector<std::pair<double, double>>& marketPositions() const { return marketPositions_; }
    std::optional<Location> location() const { return location_; }
    bool networkReachable() const { return networkReachable_; }
    // The camera backend: horizontal field of view in degrees without a
    // calibration, and the side of the printed marker's black square in metres.
    double cameraFov() const { return cameraFov_; }
    double markerSize() const { return markerSize_; }

private:
    friend class SettingsReader;

    std::string catalogueBaseUrl_;
    std::string marketServiceUrl_;
    std::string marketUser_;
    std::string marketPassword_;
    std::string legalBaseUrl_;
    std::string blogUrl_;
    std::string marketPageUrl_;
    std::string marketOverviewUrl_;
    std::string mapBaseUrl_;
    std::string mapKey_;
    std::vector<std::pair<double, double>> marketPositions_;
    std::optional<Location> location_;
    bool networkReachable_ = true;
    double cameraFov_ = 60.0;
    double markerSize_ = 0.20;
};

// What loading gave: settings, or an error naming the file, line and column.
// Warnings (unknown keys) do not stop the app; an error does.
struct SettingsResult {
    std::optional<Settings> settings;
    std::string error;
    std::vector<std::string> warnings;
    bool ok() const { return settings.has_value(); }
};

}  // namespace korva
