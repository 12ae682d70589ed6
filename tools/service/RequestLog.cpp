/*
 * Builds log lines and passes them to the sink, or to stderr when there is none. Request lines go
 * through redactTarget first, then share message's locked output with free text, which is not
 * redacted.
 */
#include "tools/service/RequestLog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace korva::service {
namespace {

// The whole name must match, ignoring case: "KEY" counts, "keyword" does not. The unsigned char
// parameter keeps tolower from getting a negative value.
bool isSecretName(std::string_view name) {
    static constexpr std::array<std::string_view, 3> kSecret{"key", "password", "passwort"};
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(kSecret.begin(), kSecret.end(), lower) != kSecret.end();
}

}  // namespace

RequestLog::RequestLog(Sink sink) : sink_(std::move(sink)) {}

// Copies the query pair by pair, so order and empty pairs survive: "/a?Key=1&&b=2" becomes
// "/a?Key=***&&b=2".
std::string RequestLog::redactTarget(std::string_view target) {
    auto question = target.find('?');
    if (question == std::string_view::npos) return std::string(target);
    std::string out(target.substr(0, question + 1));
    std::string_view query = target.substr(question + 1);
    bool first = true;
    while (true) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        if (!first) out += '&';
        first = false;
        auto eq = pair.find('=');
        if (eq != std::string_view::npos && isSecretName(pair.substr(0, eq)))
            out += std::string(pair.substr(0, eq)) + "=***";
        else
            out += pair;
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return out;
}

void RequestLog::write(std::string_view method, std::string_view target, int status, std::string_view note) {
    std::string line = std::string(method) + " " + redactTarget(target) + " " + std::to_string(status);
    if (!note.empty()) line += " (" + std::string(note) + ")";
    message(line);
}

void RequestLog::message(std::string_view text) {
    // The lock is held while the sink runs, so lines never interleave; a sink must not log through
    // the same object.
    std::lock_guard lock(mutex_);
    std::string line(text);
    if (sink_) {
        sink_(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace korva::service
