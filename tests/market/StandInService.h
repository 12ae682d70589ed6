#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace korva::test {

// The stand-in service (build/korva-service) as a child process on a free
// loopback port. It is killed when the object goes, and by the kernel when
// the test program dies, so no run leaves one behind.
class StandInService {
public:
    explicit StandInService(std::vector<std::string> args = {});
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    bool running() const { return port_ > 0; }
    const std::string& startError() const { return error_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace korva::test
