#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Debian's cpp-httplib is a compiled library built with these features; its
// classes only match the library's when every includer sees them too.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT 1
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT 1
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT 1
#endif
#include <httplib.h>

namespace korva::test {

// An HTTP server on 127.0.0.1 at a port the system picks, for tests that
// drive the real client over real sockets:
//
//   LocalHttpServer server;
//   server.routes().Get("/x", [](const httplib::Request&, httplib::Response& res) { ... });
//   server.start();
//   client.get(server.url("/x"));
//
// It stops when destroyed, and by itself after `lifetime` in any case, so a
// test that hangs cannot keep it alive. Handlers that must hang (a stalled
// answer) wait with waitUntilStopping() and so never hold up the stop.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::chrono::milliseconds lifetime = std::chrono::seconds(60));
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Register handlers before start().
    httplib::Server& routes() { return server_; }
    // Binds and serves on a background thread; false when no port could be bound.
    bool start();
    void stop();

    int port() const { return port_; }
    std::string url(std::string_view path = "/") const;

    // For handlers: true once the server is stopping, false on timeout.
    bool waitUntilStopping(std::chrono::milliseconds timeout);
    bool stopping() const { return stopping_; }

private:
    httplib::Server server_;
    std::chrono::milliseconds lifetime_;
    std::thread listener_;
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    std::atomic<bool> stopping_{false};
    int port_ = -1;
};

// A port on 127.0.0.1 that is bound but not listening: connecting to it is
// refused at once, and no other process can take it while this lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }
    std::string url(std::string_view path = "/") const;

private:
    int socket_ = -1;
    int port_ = -1;
};

}  // namespace korva::test
