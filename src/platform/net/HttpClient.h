#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HttpRequest.h"
#include "platform/engine/Engine.h"

namespace korva {

// The app's HTTP client: many transfers at once over one connection cache,
// driven by poll() once a frame so no frame ever waits for the network.
// Added to the Engine as a system it polls itself before the per-frame steps.
//
// Only http and https are spoken, also after redirects; TLS peers are always
// verified. A transfer that cannot connect within connectTimeoutMs, that
// moves no byte for stallTimeoutMs or that is not done by its deadline is
// abandoned, as is one whose body grows beyond maxBodyBytes.
//
// Redirects are followed here, hop by hop, not by curl: at most maxRedirects,
// only to http or https, never from https back to http, and not at all for
// a request that refuses them (one carrying access data).
class HttpClient : public EngineSystem {
public:
    struct Options {
        long connectTimeoutMs = 10'000;
        long stallTimeoutMs = 30'000;
        std::size_t maxBodyBytes = std::size_t{64} << 20;
        // The whole transfer, redirects included, unless the request says
        // otherwise: a body that drips a byte now and then ends all the same.
        long deadlineMs = 60'000;  // 0: none
        int maxRedirects = 5;
    };
    using RequestOptions = HttpRequestOptions;
    using FormFields = std::vector<std::pair<std::string, std::string>>;

    HttpClient();
    explicit HttpClient(Options options);
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::shared_ptr<HttpRequest> get(std::string url, RequestOptions request = {});
    // POST of an application/x-www-form-urlencoded body, fields in this order.
    std::shared_ptr<HttpRequest> postForm(std::string url, const FormFields& fields, RequestOptions request = {});

    // Moves every transfer along as far as it can without waiting.
    void poll();
    std::size_t activeTransfers() const { return active_.size(); }
    // Sleeps until a transfer can move (bytes arrived, a connection is made,
    // one of curl's own timers is due) or `limitMs` has passed; at once when
    // nothing is in flight. For a headless run, which would otherwise spin
    // through frames while it waits for an answer.
    void waitForActivity(int limitMs);
    const Options& options() const { return options_; }

    void beforeUpdate(Engine&) override { poll(); }

    // name=value pairs joined by "&"; UTF-8 bytes outside [A-Za-z0-9*-._]
    // as %XX, blanks as "+".
    static std::string encodeForm(const FormFields& fields);

    // Why a redirect from `from` to `to` must not be followed; empty when it
    // may be (http or https, and no step down from https to http).
    static std::string redirectRefusal(std::string_view from, std::string_view to);

private:
    friend class HttpRequest;
    std::shared_ptr<HttpRequest> start(std::shared_ptr<HttpRequest> request);
    void finish(HttpRequest& request, int curlCode);
    // Sends a finished transfer on to its redirect's target; false when
    // the answer is no redirect to follow (it then finishes as it is).
    bool followRedirect(HttpRequest& request);
    void abandonOverdue();
    std::chrono::milliseconds deadlineFor(const RequestOptions& request) const;
    static void abandon(HttpRequest& request, std::string reason);
    // Takes a running transfer out of the client; its connection may be
    // kept for the next one.
    void detach(HttpRequest& request);

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* request);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* request);
    static int onProgress(void* request, std::int64_t, std::int64_t, std::int64_t, std::int64_t uploaded);

    Options options_;
    void* multi_ = nullptr;
    std::vector<HttpRequest*> active_;
};

}  // namespace korva
