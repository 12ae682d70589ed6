#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace korva::service {

enum class FaultKind { Status500, Garbage, Truncate, Slow, Drop, Hang };

// One way of breaking answers: every request whose path starts with `prefix`
// (and, when `qualifier` is set, whose form field "request" equals it) gets
// the fault instead of its answer. Written "KIND:PREFIX" or
// "KIND:PREFIX#QUALIFIER", e.g. "status500:/webservice/intern/#zeit". The
// qualifier "probe" names a catalogue request without a "request" field, the
// GET that the app uses as a probe.
struct FaultRule {
    FaultKind kind = FaultKind::Status500;
    std::string prefix;
    std::optional<std::string> qualifier;

    static std::optional<FaultRule> parse(std::string_view text);
    static std::optional<FaultKind> parseKind(std::string_view name);
    static const char* kindName(FaultKind kind);

    // requestField: the value of the form field "request", nullopt when the
    // request has none.
    bool matches(std::string_view path, const std::optional<std::string>& requestField) const;

    std::string text() const;
};

}  // namespace korva::service
