#include "HttpRequest.h"

#include "HttpClient.h"

namespace korva {

HttpRequest::HttpRequest(Key, HttpClient& client, std::string url)
    : client_(&client), url_(std::move(url)), currentUrl_(url_), started_(std::chrono::steady_clock::now()) {
    touch();
}

HttpRequest::~HttpRequest() {
    if (client_ && handle_) client_->detach(*this);
}

std::span<const std::uint8_t> HttpRequest::bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()};
}

void HttpRequest::cancel() {
    if (done_) return;
    if (client_) client_->detach(*this);
    body_.clear();
    error_ = "cancelled";
    done_ = true;
}

WaitUntil HttpRequest::wait() const {
    // Weak: the scheduler keeps a copy of the condition for a frame after the
    // routine is gone, and that copy must not keep the transfer running.
    std::weak_ptr<const HttpRequest> self = weak_from_this();
    return WaitUntil{[self] {
        auto request = self.lock();
        return !request || request->done();
    }};
}

}  // namespace korva
