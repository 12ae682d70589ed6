#include "tools/service/FaultRule.h"

#include <array>
#include <utility>

namespace korva::service {
namespace {

constexpr std::array<std::pair<FaultKind, const char*>, 6> kKinds{{
    {FaultKind::Status500, "status500"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::Truncate, "truncate"},
    {FaultKind::Slow, "slow"},
    {FaultKind::Drop, "drop"},
    {FaultKind::Hang, "hang"},
}};

constexpr std::string_view kProbeQualifier = "probe";

}  // namespace

std::optional<FaultKind> FaultRule::parseKind(std::string_view name) {
    for (const auto& [kind, text] : kKinds)
        if (name == text) return kind;
    return std::nullopt;
}

const char* FaultRule::kindName(FaultKind kind) {
    for (const auto& [k, text] : kKinds)
        if (k == kind) return text;
    return "?";
}

std::optional<FaultRule> FaultRule::parse(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto kind = parseKind(text.substr(0, colon));
    if (!kind) return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    FaultRule rule;
    rule.kind = *kind;
    auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        std::string_view qualifier = rest.substr(hash + 1);
        if (qualifier.empty()) return std::nullopt;
        rule.qualifier = std::string(qualifier);
        rest = rest.substr(0, hash);
    }
    // A prefix must be an absolute path, otherwise it could never match and
    // a typo would silently leave the service healthy.
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    rule.prefix = std::string(rest);
    return rule;
}

bool FaultRule::matches(std::string_view path, const std::optional<std::string>& requestField) const {
    if (!path.starts_with(prefix)) return false;
    if (!qualifier) return true;
    if (*qualifier == kProbeQualifier) return !requestField.has_value();
    return requestField && *requestField == *qualifier;
}

std::string FaultRule::text() const {
    std::string out = std::string(kindName(kind)) + ":" + prefix;
    if (qualifier) out += "#" + *qualifier;
    return out;
}

}  // namespace korva::service
