#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/service/Server.h"

namespace korva::service::testing {

// A server with the demo catalogue on a free loopback port, its request log
// captured, and a client with short time-outs.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override { startServer({}); }
    void TearDown() override { stopServer(); }

    void startServer(ServerOptions options, std::unique_ptr<Catalogue> catalogue = nullptr);
    void stopServer();

    httplib::Client client() const;
    httplib::Result postForm(const std::string& path, const httplib::Params& form) const;
    std::string catalogueBody(const std::string& request) const;

    std::vector<std::string> logLines() const;
    // The line of a request is written after its answer went out, so a test
    // that has its answer waits (bounded) for the line.
    std::vector<std::string> waitForLogLines(std::size_t count) const;

    std::unique_ptr<Server> server_;

private:
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
};

// What came back on a raw socket: everything until the peer closed, or until
// the wait ran out.
struct RawReply {
    std::string bytes;
    bool closedByPeer = false;
    bool timedOut = false;
};

RawReply rawExchange(int port, const std::string& request, std::chrono::milliseconds wait);
std::string rawPost(const std::string& path, const std::string& form);
std::string rawGet(const std::string& path);

}  // namespace korva::service::testing
