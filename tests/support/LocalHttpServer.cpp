#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korva::test {
namespace {

// The library listens with a backlog of five, so a burst of connections
// (twenty transfers at once) sees refused SYNs and a one-second retry. A
// second listen() on the same socket only raises the backlog.
void widenBacklog(int port) {
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        if (address.sin_family != AF_INET || ntohs(address.sin_port) != port) continue;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) ::listen(fd, SOMAXCONN);
    }
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::chrono::milliseconds lifetime) : lifetime_(lifetime) {
    // Benchmarks and reuse tests send hundreds of requests on one connection.
    server_.set_keep_alive_max_count(100000);
    // Answers go out as header and body writes; Nagle would hold the second.
    server_.set_tcp_nodelay(true);
    // Tests hold many answers back at once (stalls, a meeting of 20
    // transfers); each held answer occupies a worker.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
}

LocalHttpServer::~LocalHttpServer() { stop(); }

bool LocalHttpServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    widenBacklog(port_);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that already runs its accept loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    watchdog_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        if (!stopped_.wait_for(lock, lifetime_, [this] { return stopping_.load(); })) {
            stopping_ = true;
            stopped_.notify_all();
            lock.unlock();
            server_.stop();
        }
    });
    return true;
}

void LocalHttpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_.stop();
    if (watchdog_.joinable()) watchdog_.join();
    if (listener_.joinable()) listener_.join();
}

std::string LocalHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

bool LocalHttpServer::waitUntilStopping(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return stopped_.wait_for(lock, timeout, [this] { return stopping_.load(); });
}

RefusingPort::RefusingPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    if (socket_ >= 0) ::close(socket_);
}

std::string RefusingPort::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace korva::test
