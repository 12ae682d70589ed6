#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/engine/Routine.h"

namespace korva {

class HttpClient;

// Whether a transfer follows the redirects it is answered with (within the
// client's rules) or ends with the redirect as its error.
enum class Redirects { Follow, Refuse };

// What one request asks of the client beyond its defaults.
struct HttpRequestOptions {
    Redirects redirects = Redirects::Follow;
    long deadlineMs = 0;  // the whole transfer; 0: the client's deadline
};

// One transfer of the HttpClient. It runs while the client is polled, frame
// by frame; a routine waits for it with `co_await request->wait();`.
// Dropping the last shared_ptr to a running request cancels its transfer, so
// a routine destroyed with its scene takes its download with it.
class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
    struct Key {};  // only the client makes requests

public:
    HttpRequest(Key, HttpClient& client, std::string url);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Finished: answered, failed, cancelled or abandoned.
    bool done() const { return done_; }
    // The HTTP status of the answer; 0 when none arrived.
    int status() const { return status_; }
    // The answer's body, whatever its status. A transfer that failed keeps
    // no partial body: a cut-off picture must not pass for a whole one.
    const std::string& body() const { return body_; }
    std::span<const std::uint8_t> bytes() const;
    // Why the transfer failed; empty when it did not.
    const std::string& error() const { return error_; }
    // Done, no transport error, status 2xx.
    bool ok() const { return done_ && error_.empty() && status_ >= 200 && status_ < 300; }
    const std::string& url() const { return url_; }
    // Where the transfer went in the end; url() unless it followed redirects.
    const std::string& finalUrl() const { return currentUrl_; }

    // Stops a running transfer; it is then done with the error "cancelled".
    void cancel();

    // co_await request->wait(); resumes in the routine phase of the frame
    // whose poll finished the transfer.
    WaitUntil wait() const;

private:
    friend class HttpClient;
    enum class Method { Get, PostForm };
    void touch() { lastActivity_ = std::chrono::steady_clock::now(); }

    HttpClient* client_;
    std::string url_;
    std::string currentUrl_;        // url_, then each redirect's target
    Method method_ = Method::Get;
    Redirects redirects_ = Redirects::Follow;
    int redirectsFollowed_ = 0;
    std::chrono::milliseconds deadline_{0};
    std::chrono::steady_clock::time_point started_;
    void* handle_ = nullptr;        // the transfer's easy handle while it runs
    void* headerList_ = nullptr;    // extra request headers, freed with the handle
    std::string postBody_;
    std::string body_;
    std::string error_;
    std::string abandonReason_;     // set by our own callbacks before they stop curl
    std::array<char, 256> curlError_{};
    std::int64_t lastUploaded_ = 0;
    std::chrono::steady_clock::time_point lastActivity_;
    int status_ = 0;
    bool done_ = false;
};

// `co_await request;` reads like the design sketch; same as request->wait().
inline WaitUntil operator co_await(const std::shared_ptr<HttpRequest>& request) { return request->wait(); }

}  // namespace korva
