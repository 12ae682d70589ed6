#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/service/Server.h"

namespace korva::test {

// The stand-in catalogue service in the test's own process, so a test sees
// every picture it was asked for. Requests are taken as they arrive: the
// log line of an answer is written after it went out, so it may come after
// the app has already moved on.
class PictureService {
public:
    explicit PictureService(const std::filesystem::path& catalogue);

    service::Server& server() { return *server_; }
    std::string baseUrl() const { return server_->baseUrl(); }
    // As the service's --fault takes it: "status500:/webservice/intern/#zeit".
    void fault(const std::string& rule);
    // Picture paths asked for since the last call, in the order they came.
    std::vector<std::string> takePictureRequests();
    // How often each picture path was asked for since the service started.
    std::map<std::string, int> asked();

private:
    std::mutex mutex_;
    std::vector<std::string> pictures_;
    std::map<std::string, int> asked_;
    std::unique_ptr<service::Server> server_;
};

}  // namespace korva::test
