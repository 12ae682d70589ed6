// 200 sequential GETs of 100 KiB from a loopback server: the app's client,
// which keeps its connection, against raw libcurl keeping one too (the fair
// baseline: the same connection reuse, one transfer at a time). Raw libcurl
// opening a new connection for every request is run beside them, to show
// what the reuse saves.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "platform/net/HttpClient.h"

namespace {

constexpr int kRequests = 200;
constexpr std::size_t kBodyBytes = 100 * 1024;

class LoopbackServer {
public:
    LoopbackServer() {
        server_.set_keep_alive_max_count(1'000'000);
        server_.set_tcp_nodelay(true);
        body_.assign(kBodyBytes, 'p');
        server_.Get("/bild", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, "image/jpeg");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/bild"; }

private:
    httplib::Server server_;
    std::string body_;
    std::thread thread_;
    int port_ = -1;
};

LoopbackServer& server() {
    static LoopbackServer s;
    return s;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void BM_HttpClientReusedConnection(benchmark::State& state) {
    const std::string url = server().url();
    korva::HttpClient client;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            auto r = client.get(url);
            // As a headless frame loop drives it: sleep on the transfer,
            // then move it along (curl_easy_perform waits the same way).
            while (!r->done()) {
                client.waitForActivity(1000);
                client.poll();
            }
            if (!r->ok()) state.SkipWithError(r->error().c_str());
            bytes += r->body().size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void rawCurl(benchmark::State& state, bool fresh) {
    const std::string url = server().url();
    std::size_t bytes = 0;
    CURL* kept = fresh ? nullptr : curl_easy_init();
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            CURL* easy = fresh ? curl_easy_init() : kept;
            std::string body;
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            if (fresh) {
                curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
                curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
            }
            if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
            bytes += body.size();
            if (fresh) curl_easy_cleanup(easy);
        }
    }
    if (kept) curl_easy_cleanup(kept);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_RawCurlNewConnectionEach(benchmark::State& state) { rawCurl(state, true); }
void BM_RawCurlReusedConnection(benchmark::State& state) { rawCurl(state, false); }

}  // namespace

BENCHMARK(BM_RawCurlNewConnectionEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpClientReusedConnection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCurlReusedConnection)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
