#include "ServiceFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tools/service/DemoCatalogue.h"

namespace korva::service::testing {

// Without a catalogue the demo one is used. A log sink already set in the options is replaced. The
// sink points back to this fixture, so the server must not outlive it.
void ServiceFixture::startServer(ServerOptions options, std::unique_ptr<Catalogue> catalogue) {
    options.logSink = [this](const std::string& line) {
        std::lock_guard lock(logMutex_);
        log_.push_back(line);
    };
    server_ = std::make_unique<Server>(catalogue ? std::move(catalogue) : makeDemoCatalogue(), std::move(options));
    // Port 0 lets the system choose a free one, so tests can run side by side; the real number is
    // asked for afterwards.
    ASSERT_TRUE(server_->start(0));
    ASSERT_GT(server_->port(), 0);
}

// Can be called twice, as when a test stops the server and TearDown does so again. It has to run
// before the fixture is destroyed: server_ is declared first and so destroyed last, after the log
// it writes to.
void ServiceFixture::stopServer() {
    if (server_) server_->stop();
    server_.reset();
}

httplib::Client ServiceFixture::client() const {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(std::chrono::seconds(2));
    c.set_read_timeout(std::chrono::seconds(10));
    c.set_write_timeout(std::chrono::seconds(2));
    return c;
}

httplib::Result ServiceFixture::postForm(const std::string& path, const httplib::Params& form) const {
    return client().Post(path, form);
}

std::string ServiceFixture::catalogueBody(const std::string& request) const {
    auto res = postForm("/webservice/intern/", {{"request", request}});
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. No
    // answer gives an empty string; a status other than 200 is reported, but its body is still
    // returned.
    EXPECT_TRUE(res) << "no answer to request=" << request;
    if (!res) return {};
    EXPECT_EQ(res->status, 200);
    return res->body;
}

std::vector<std::string> ServiceFixture::logLines() const {
    // Returns a copy made under the lock, so a caller can walk through it while new lines arrive.
    std::lock_guard lock(logMutex_);
    return log_;
}

std::vector<std::string> ServiceFixture::waitForLogLines(std::size_t count) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Takes the lock anew on each look and sleeps without it, so the server can add lines. After
    // five seconds the result may be shorter than asked, and the caller has to check.
    while (logLines().size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return logLines();
}

RawReply rawExchange(int port, const std::string& request, std::chrono::milliseconds wait) {
    RawReply reply;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A failed socket or connection returns no bytes and both flags false, which differs from a
    // close and from a time-out.
    if (fd < 0) return reply;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // send may take only part of the request, hence the loop. MSG_NOSIGNAL keeps an early
        // close by the server from killing the test program; whatever was answered is still read
        // below.
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // One deadline for the whole reply. With a wait of 500 ms and bytes arriving after 400, the
    // next poll gets only 100.
    auto deadline = std::chrono::steady_clock::now() + wait;
    char buffer[4096];
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            reply.timedOut = true;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready == 0) {
            reply.timedOut = true;
            break;
        }
        if (ready < 0) break;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is an orderly close, a negative value an error such as a reset; both count as
        // closed by the peer.
        if (n <= 0) {
            reply.closedByPeer = true;
            break;
        }
        reply.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

// The form must already be URL-encoded, as its bytes are sent and counted unchanged. "Connection:
// close" asks the server to hang up after answering, so rawExchange need not wait out its time.
std::string rawPost(const std::string& path, const std::string& form) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form;
}

std::string rawGet(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

}  // namespace korva::service::testing
