#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korva::service {

enum class FaultKind { Status500, Garbage, Truncate, Slow, Drop, Hang, Hold };

// One way of breaking answers: every request whose path starts with `prefix`
// (and, when `qualifier` is set, whose form field "request" equals it) gets
// the fault instead of its answer. Written "KIND:PREFIX" or
// "KIND:PREFIX#QUALIFIER", e.g. "status500:/webservice/intern/#zeit". The
// qualifier "probe" names a catalogue request without a "request" field, the
// GET that the app uses as a probe. "KIND@N:PREFIX" lets the first N
// matching requests through untouched and breaks the ones after them, so a
// test can cut a load at a fixed point instead of at a moment in time.
struct FaultRule {
    FaultKind kind = FaultKind::Status500;
    std::string prefix;
    std::optional<std::string> qualifier;
    std::size_t after = 0;  // matching requests answered as usual before the fault starts

    static std::optional<FaultRule> parse(std::string_view text);
    static std::optional<FaultKind> parseKind(std::string_view name);
    static const char* kindName(FaultKind kind);

    // requestField: the value of the form field "request", nullopt when the
    // request has none.
    bool matches(std::string_view path, const std::optional<std::string>& requestField) const;

    std::string text() const;
};

}  // namespace korva::service
