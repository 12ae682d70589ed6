#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/service/Catalogue.h"
#include "tools/service/FaultRule.h"
#include "tools/service/RequestLog.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace korva::service {

struct ServerOptions {
    std::string host = "127.0.0.1";
    // The market access data the service accepts; both empty by default.
    std::string marketUser;
    std::string marketPassword;
    std::vector<FaultRule> faults;
    RequestLog::Sink logSink;  // empty: stderr
    // Called with the path of every request as it arrives, before any fault
    // and before its answer is written (the log line comes only after that),
    // so a test that has its answer knows the request is counted.
    std::function<void(const std::string& method, const std::string& path)> onRequest;
    // The "slow" fault sends the body in this many pieces with this pause
    // after each.
    int slowPieces = 12;
    std::chrono::milliseconds slowPause{250};
};

// The stand-in catalogue and market service on one port.
class Server {
public:
    explicit Server(std::unique_ptr<Catalogue> catalogue, ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving on a thread of its own; port 0 takes a free
    // port. False when the port cannot be bound.
    bool start(int port);
    int port() const { return port_; }
    // "http://127.0.0.1:PORT": what picture addresses in the lists start with.
    std::string baseUrl() const;
    // Ends every hanging or slow answer and stops serving. Idempotent; must
    // not be called from a request handler (use requestShutdown).
    void stop();

    // For "POST /admin/shutdown" and signals: wakes waitForShutdownRequest.
    void requestShutdown();
    void waitForShutdownRequest();

    void addFault(FaultRule rule);
    // Also lets every "hold" answer go out as it would have.
    void clearFaults();
    // Requests a "hang" or "hold" fault is keeping unanswered right now.
    std::size_t held() const { return held_.load(); }

    Catalogue& catalogue() { return *catalogue_; }

private:
    using Handler = void (Server::*)(const httplib::Request&, httplib::Response&);

    void routes();
    void route(const char* method, const char* pattern, Handler handler, bool faultable = true);
    // `clearings`: how often the faults had been cleared when the rule matched.
    std::optional<FaultRule> faultFor(const httplib::Request& req, std::size_t& clearings);
    void applyFault(const FaultRule& rule, std::size_t clearings, const httplib::Request& req, httplib::Response& res,
                    Handler handler);
    bool pause(std::chrono::milliseconds duration);  // false once stopping
    bool holdUntilCleared(std::size_t since);         // false once stopping

    void catalogueRequest(const httplib::Request& req, httplib::Response& res);
    void probe(const httplib::Request& req, httplib::Response& res);
    void picture(const httplib::Request& req, httplib::Response& res);
    void market(const httplib::Request& req, httplib::Response& res);
    void staticMap(const httplib::Request& req, httplib::Response& res);
    void privacy(const httplib::Request& req, httplib::Response& res);
    void terms(const httplib::Request& req, httplib::Response& res);
    void blog(const httplib::Request& req, httplib::Response& res);
    void marketPage(const httplib::Request& req, httplib::Response& res);
    void marketOverview(const httplib::Request& req, httplib::Response& res);
    void adminTouch(const httplib::Request& req, httplib::Response& res);
    void adminFault(const httplib::Request& req, httplib::Response& res);
    void adminClearFaults(const httplib::Request& req, httplib::Response& res);
    void adminShutdown(const httplib::Request& req, httplib::Response& res);

    std::unique_ptr<Catalogue> catalogue_;
    ServerOptions options_;
    RequestLog log_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;

    struct ActiveFault {
        FaultRule rule;
        std::size_t matched = 0;  // requests this rule has seen, for its "@N"
    };
    mutable std::mutex faultMutex_;
    std::vector<ActiveFault> faults_;
    std::atomic<std::size_t> held_{0};
    // Counted under faultMutex_, so a hold that matched a rule just before a
    // clearing is still let go by it.
    std::atomic<std::size_t> clearings_{0};

    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    bool stopping_ = false;
    bool shutdownRequested_ = false;
    std::atomic<bool> started_{false};
    std::atomic<bool> listenEnded_{false};
};

}  // namespace korva::service
