#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Settings.h"

namespace korva {

// Applies a settings document and the environment overrides onto a Settings
// value, key by key, with the type rules of each key. Messages name where a
// problem is and what was expected, never the value found there, so a secret
// cannot leak through them.
class SettingsReader {
public:
    explicit SettingsReader(Settings& target) : target_(target) {}

    // An error text, or nothing when the whole document was applied.
    std::optional<std::string> applyDocument(std::string_view text, std::string_view origin,
                                             std::vector<std::string>& warnings);
    std::optional<std::string> applyEnvironment(const EnvLookup& env);

    // What the key expects, when `value` does not fit it; nothing when applied.
    std::optional<std::string> applyValue(std::string_view key, const nlohmann::json& value);

    static nlohmann::ordered_json toJson(const Settings& settings, bool redact);

private:
    std::string* textField(std::string_view key);

    Settings& target_;
};

}  // namespace korva
