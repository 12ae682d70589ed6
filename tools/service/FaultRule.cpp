/*
 * Reads fault rules from text, tests requests against them and writes them back as text. parse
 * cuts the text at the first colon, takes kind and count from the left and prefix and qualifier
 * from the right, and gives nullopt for a malformed part. matches does not look at `after`, so
 * counting the requests let through is left to its caller.
 */
#include "tools/service/FaultRule.h"

#include <array>
#include <charconv>
#include <utility>

namespace korva::service {
namespace {

// Both parseKind and kindName read this table. A new kind needs a row here, or it prints as "?"
// and cannot be parsed.
constexpr std::array<std::pair<FaultKind, const char*>, 7> kKinds{{
    {FaultKind::Status500, "status500"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::Truncate, "truncate"},
    {FaultKind::Slow, "slow"},
    {FaultKind::Drop, "drop"},
    {FaultKind::Hang, "hang"},
    {FaultKind::Hold, "hold"},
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
    std::string_view head = text.substr(0, colon);
    FaultRule rule;
    if (auto at = head.find('@'); at != std::string_view::npos) {
        std::string_view count = head.substr(at + 1);
        auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), rule.after);
        // The number must fill the whole count: "drop@3:/a" gives 3, while "3x", "-1", an empty
        // count or one too large for size_t is refused.
        if (count.empty() || ec != std::errc{} || end != count.data() + count.size()) return std::nullopt;
        head = head.substr(0, at);
    }
    auto kind = parseKind(head);
    if (!kind) return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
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
    // "probe" asks for the field to be absent, so a request whose field holds the word "probe"
    // does not match.
    if (*qualifier == kProbeQualifier) return !requestField.has_value();
    return requestField && *requestField == *qualifier;
}

std::string FaultRule::text() const {
    std::string out = kindName(kind);
    // A count of 0 is left out: "drop@0:/a" comes back as "drop:/a".
    if (after > 0) out += "@" + std::to_string(after);
    out += ":" + prefix;
    if (qualifier) out += "#" + *qualifier;
    return out;
}

}  // namespace korva::service
