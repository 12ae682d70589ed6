#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korva::test {

// The stand-in service (build/korva-service) as a child process on 127.0.0.1
// and a free port. It is stopped (and, if it does not go within a few
// seconds, killed) when the object goes, and killed by the kernel when the
// test program dies, so no run leaves one behind.
class ServiceProcess {
public:
    // args after the program name, e.g. {"--catalogue", dir}.
    explicit ServiceProcess(std::vector<std::string> args = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    static std::filesystem::path program();

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& startError() const { return error_; }

    // An exchange with the service, bounded to a few seconds: status and body,
    // or nothing when it did not answer.
    std::optional<std::pair<int, std::string>> post(const std::string& path,
                                                    const std::vector<std::pair<std::string, std::string>>& form);
    std::optional<std::pair<int, std::string>> get(const std::string& path);

    bool touch(const std::string& name);
    bool addFault(const std::string& kind, const std::string& prefix);
    bool clearFaults();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace korva::test
