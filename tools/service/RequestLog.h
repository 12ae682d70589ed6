#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace korva::service {

// One line per request: method, path with its query, status. The values of
// "key" and "password" query fields are replaced by "***"; form bodies,
// where the market password travels, are never written.
class RequestLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    explicit RequestLog(Sink sink = {});  // empty sink: stderr

    void write(std::string_view method, std::string_view target, int status, std::string_view note = {});
    void message(std::string_view text);

    static std::string redactTarget(std::string_view target);

private:
    std::mutex mutex_;
    Sink sink_;
};

}  // namespace korva::service
