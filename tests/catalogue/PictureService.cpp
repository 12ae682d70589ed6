/*
 * Runs a catalogue server inside the test process and notes picture requests as they arrive. The
 * request callback puts each GET path under /bilder/ into an ordered list and a tally, both
 * guarded by one mutex. takePictureRequests empties the list but leaves the tally alone, so asked
 * still reports the totals.
 */
#include "PictureService.h"

#include <gtest/gtest.h>

#include <utility>

#include "tools/service/Catalogue.h"
#include "tools/service/FaultRule.h"

namespace korva::test {

PictureService::PictureService(const std::filesystem::path& catalogue) {
    std::string error;
    auto source = service::Catalogue::fromFolder(catalogue, error);
    EXPECT_TRUE(source) << error;
    service::ServerOptions options;
    options.logSink = [](const std::string&) {};
    // The callback uses this object's lists, so the server must end before they do; server_ is
    // declared last and is therefore destroyed first.
    options.onRequest = [this](const std::string& method, const std::string& path) {
        if (method != "GET" || !path.starts_with("/bilder/")) return;
        std::lock_guard lock(mutex_);
        pictures_.push_back(path);
        ++asked_[path];
    };
    server_ = std::make_unique<service::Server>(std::move(source), options);
    EXPECT_TRUE(server_->start(0));
}

void PictureService::fault(const std::string& rule) {
    auto parsed = service::FaultRule::parse(rule);
    // A rule that does not parse ends only this method, and the calling test goes on without the
    // fault.
    ASSERT_TRUE(parsed) << rule;
    server_->addFault(*parsed);
}

std::vector<std::string> PictureService::takePictureRequests() {
    std::lock_guard lock(mutex_);
    return std::exchange(pictures_, {});
}

std::map<std::string, int> PictureService::asked() {
    std::lock_guard lock(mutex_);
    return asked_;
}

}  // namespace korva::test
