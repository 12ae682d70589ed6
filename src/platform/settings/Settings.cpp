#include "Settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <filesystem>
#include <system_error>

#include "SettingsReader.h"
#include "platform/engine/Log.h"

namespace korva {
namespace {

// The stand-in service of tools/service on its usual port; the demo configures
// it with empty access data.
constexpr const char* kLocalService = "http://127.0.0.1:8080";

// A spread of markets around the city centre, so the map shows six distinct
// markers without a settings file.
const std::vector<std::pair<double, double>> kDefaultMarkets = {
    {52.5200, 13.4050}, {52.4560, 13.3210}, {52.5450, 13.5600},
    {52.4300, 13.5300}, {52.5680, 13.2860}, {52.4870, 13.2250},
};

}  // namespace

Settings::Settings()
    : catalogueBaseUrl_(kLocalService),
      marketServiceUrl_(std::string(kLocalService) + "/markt"),
      legalBaseUrl_(kLocalService),
      blogUrl_(std::string(kLocalService) + "/blog/"),
      marketPageUrl_(std::string(kLocalService) + "/markt/seite"),
      marketOverviewUrl_(std::string(kLocalService) + "/maerkte"),
      mapBaseUrl_(std::string(kLocalService) + "/maps/api/staticmap"),
      marketPositions_(kDefaultMarkets) {}

const std::vector<std::string>& Settings::keys() {
    static const std::vector<std::string> all = {
        "catalogueBaseUrl", "marketServiceUrl", "marketUser",      "marketPassword", "legalBaseUrl",
        "blogUrl",          "marketPageUrl",    "marketOverviewUrl", "mapBaseUrl",   "mapKey",
        "marketPositions",  "location",         "network",           "cameraFov",    "markerSize",
    };
    return all;
}

bool Settings::isSecret(std::string_view key) {
    return key == "marketUser" || key == "marketPassword" || key == "mapKey";
}

std::string Settings::envName(std::string_view key) {
    std::string name = "KORVA_";
    for (std::size_t i = 0; i < key.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        if (std::isupper(c) && i > 0) name += '_';
        name += static_cast<char>(std::toupper(c));
    }
    return name;
}

EnvLookup Settings::processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

EnvLookup Settings::noEnvironment() {
    return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

SettingsResult Settings::parse(std::string_view text, const EnvLookup& env, std::string_view origin) {
    SettingsResult result;
    Settings settings;
    SettingsReader reader(settings);
    if (auto error = reader.applyDocument(text, origin, result.warnings)) {
        result.error = *error;
        return result;
    }
    if (auto error = reader.applyEnvironment(env)) {
        result.error = *error;
        return result;
    }
    for (const auto& warning : result.warnings) Log::warning(warning);
    result.settings = std::move(settings);
    return result;
}

SettingsResult Settings::load(const std::string& path) { return load(path, processEnvironment()); }

SettingsResult Settings::load(const std::string& path, const EnvLookup& env) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) {
        Log::info("Settings: no file at " + path + ", using the defaults");
        return parse("{}", env, path);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!std::filesystem::is_directory(path, ec) && in) text << in.rdbuf();
    if (!in || in.bad() || std::filesystem::is_directory(path, ec)) {
        SettingsResult result;
        result.error = path + ": cannot be read";
        return result;
    }
    return parse(text.str(), env, path);
}

Settings Settings::fromJsonText(std::string_view text, const EnvLookup& env) {
    SettingsResult result = parse(text, env);
    if (!result.ok()) throw std::invalid_argument(result.error);
    return std::move(*result.settings);
}

std::string Settings::dumpRedacted() const { return SettingsReader::toJson(*this, true).dump(2); }

}  // namespace korva
