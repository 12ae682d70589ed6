/*
 * Runs HTTP transfers on one curl multi handle without blocking the frame. start() sets up an easy
 * handle that points back at its request and puts the request in active_; poll() then lets curl
 * work, during which the callbacks fill the body and record activity. A completed transfer either
 * goes round again through followRedirect() or ends in finish(), and overdue ones end in
 * abandon(). These endings all pass through detach(), which releases the curl handle. active_
 * holds plain pointers and owns nothing, so a request has to be detached before it is destroyed.
 */
#include "HttpClient.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <type_traits>

#include <curl/curl.h>

namespace korva {
namespace {

CURLM* multiOf(void* m) { return static_cast<CURLM*>(m); }
CURL* easyOf(void* handle) { return static_cast<CURL*>(handle); }

// The progress callback is declared without curl's types in the header.
static_assert(std::is_same_v<curl_off_t, std::int64_t>);

// curl's global set-up has to come before its other calls; call_once lets several clients share
// it, even when they are built on different threads.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool keepsAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

void appendEncoded(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    // Bytes are taken as unsigned so that those above 0x7F index kHex correctly: the UTF-8 pair C3
    // A9 becomes "%C3%A9".
    for (unsigned char c : text) {
        if (keepsAsIs(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
}

std::string schemeOf(std::string_view url) {
    std::size_t colon = url.find("://");
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// Other 3xx codes, such as 304, are ordinary answers and finish with their status.
bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : options_(options) {
    initCurlOnce();
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    // Requests may outlive the client (a routine still holding one); they
    // end as failed and forget the client.
    std::vector<HttpRequest*> pending = active_;
    // Walks a copy because detach() erases from active_.
    for (HttpRequest* r : pending) {
        detach(*r);
        r->body_.clear();
        r->error_ = "HTTP client shut down";
        r->done_ = true;
    }
    // Makes a later cancel() or destructor skip the client. Requests that finished earlier keep
    // their pointer but do not follow it: cancel() returns on done_, and the destructor finds no
    // handle_.
    for (HttpRequest* r : pending) r->client_ = nullptr;
    // Last, since curl wants the easy handles removed before the multi handle is cleaned up.
    if (multi_) curl_multi_cleanup(multiOf(multi_));
}

std::string HttpClient::encodeForm(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // After the first field there is at least a "=" in out, so even an empty name is followed
        // by a separator. The field {"a b", "1&2"} gives "a+b=1%262".
        if (!out.empty()) out += '&';
        appendEncoded(out, name);
        out += '=';
        appendEncoded(out, value);
    }
    return out;
}

std::string HttpClient::redirectRefusal(std::string_view from, std::string_view to) {
    std::string target = schemeOf(to);
    if (target != "http" && target != "https") return "redirect to a scheme other than http or https refused";
    if (schemeOf(from) == "https" && target == "http") return "redirect from https to http refused";
    return {};
}

std::chrono::milliseconds HttpClient::deadlineFor(const RequestOptions& request) const {
    // A positive deadline in the request wins: 5000 there beats a client default of 60000, and 0
    // takes the default.
    long ms = request.deadlineMs > 0 ? request.deadlineMs : options_.deadlineMs;
    return ms > 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds::max();
}

std::shared_ptr<HttpRequest> HttpClient::get(std::string url, RequestOptions options) {
    auto request = std::make_shared<HttpRequest>(HttpRequest::Key{}, *this, std::move(url));
    request->redirects_ = options.redirects;
    request->deadline_ = deadlineFor(options);
    return start(std::move(request));
}

std::shared_ptr<HttpRequest> HttpClient::postForm(std::string url, const FormFields& fields, RequestOptions options) {
    auto request = std::make_shared<HttpRequest>(HttpRequest::Key{}, *this, std::move(url));
    request->method_ = HttpRequest::Method::PostForm;
    request->postBody_ = encodeForm(fields);
    request->redirects_ = options.redirects;
    request->deadline_ = deadlineFor(options);
    return start(std::move(request));
}

std::shared_ptr<HttpRequest> HttpClient::start(std::shared_ptr<HttpRequest> request) {
    HttpRequest& r = *request;
    // If curl gave no multi or easy handle, the caller still gets a request, already done and with
    // an error, so there is no null result to handle.
    CURL* easy = multi_ ? curl_easy_init() : nullptr;
    if (!easy) {
        r.error_ = "HTTP client could not start a transfer";
        r.done_ = true;
        return request;
    }
    curl_easy_setopt(easy, CURLOPT_URL, r.url_.c_str());
    // curl keeps raw pointers to the request here, in the error buffer and in the callback data,
    // so the request must stay at its address until detach() frees the handle.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &r);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r.curlError_.data());
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // curl would follow a redirect from https down to http; followRedirect
    // takes each step itself.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
    // Ends a transfer early when the server announces too large a size; onBody counts the bytes
    // for answers that announce none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpClient::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpClient::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpClient::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &r);
    // curl calls the progress callback only when this is 0.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (r.method_ == HttpRequest::Method::PostForm) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.postBody_.size()));
        // curl does not copy the form, so postBody_ must stay unchanged while the handle lives; a
        // 307 or 308 sends it again.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.postBody_.data());
        // Without this curl would hold larger forms back for a "100 Continue"
        // that some servers never send.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        r.headerList_ = headers;
    }
    r.handle_ = easy;
    // The stall time counts from here, so the request is not overdue before its first poll.
    r.touch();
    if (curl_multi_add_handle(multiOf(multi_), easy) != CURLM_OK) {
        detach(r);
        r.error_ = "HTTP client could not start a transfer";
        r.done_ = true;
        return request;
    }
    active_.push_back(&r);
    return request;
}

void HttpClient::poll() {
    if (!multi_ || active_.empty()) return;
    int running = 0;
    curl_multi_perform(multiOf(multi_), &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multiOf(multi_), &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        HttpRequest* r = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &r);
        if (!r) continue;
        // When followRedirect() returns false it has left the handle in the multi, so msg is still
        // valid for finish(). Removing the handle would invalidate it.
        if (msg->data.result == CURLE_OK && followRedirect(*r)) continue;
        finish(*r, msg->data.result);
    }
    // Comes after the messages, so a transfer that completed in this poll is not dropped as
    // overdue.
    abandonOverdue();
}

bool HttpClient::followRedirect(HttpRequest& r) {
    CURL* easy = easyOf(r.handle_);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (!isRedirectStatus(static_cast<int>(status))) return false;
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    // A 3xx without a target is an answer like any other.
    if (!location || location[0] == '\0') return false;
    // Copied because the string belongs to the easy handle and may not outlast its reuse.
    std::string target(location);

    std::string refusal;
    if (r.redirects_ == Redirects::Refuse) {
        // With maxRedirects at 5, five hops are followed and the sixth is refused.
        refusal = "redirect not followed";
    } else if (r.redirectsFollowed_ >= options_.maxRedirects) {
        refusal = "more than " + std::to_string(options_.maxRedirects) + " redirects";
    } else {
        // Compared with the current hop, not the first address: once a chain has reached https it
        // cannot drop back to http.
        refusal = redirectRefusal(r.currentUrl_, target);
    }
    if (!refusal.empty()) {
        // finish() treats a set reason as a failure even though curl reported success.
        r.abandonReason_ = "HTTP " + std::to_string(status) + ": " + refusal;
        return false;
    }

    // A completed handle has to leave the multi and be added again to run once more; its other
    // options stay set.
    curl_multi_remove_handle(multiOf(multi_), easy);
    // As browsers do: 303, and 301/302 after a POST, fetch the target with
    // GET; 307 and 308 send the same request again.
    if (r.method_ == HttpRequest::Method::PostForm && status != 307 && status != 308) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // Remembered so that a later 307 or 308 in the chain repeats the GET, not the form.
        r.method_ = HttpRequest::Method::Get;
    }
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    r.currentUrl_ = std::move(target);
    ++r.redirectsFollowed_;
    // Drops the redirect answer's own body, which would otherwise precede the target's.
    r.body_.clear();
    r.curlError_[0] = '\0';
    // Restarts the stall time only; started_ is untouched, so the deadline spans all hops.
    r.touch();
    if (curl_multi_add_handle(multiOf(multi_), easy) != CURLM_OK) {
        // The handle is out of the multi already; abandon() frees it.
        abandon(r, "HTTP client could not follow a redirect");
    }
    // Also true when adding failed: abandon() has already completed the request and cleared its
    // handle, so finish() must not run on it.
    return true;
}

void HttpClient::finish(HttpRequest& r, int curlCode) {
    // Read before detach() frees the handle. The status is kept on failure too, so a refused
    // redirect still shows its 3xx code.
    long status = 0;
    curl_easy_getinfo(easyOf(r.handle_), CURLINFO_RESPONSE_CODE, &status);
    r.status_ = static_cast<int>(status);
    if (curlCode != CURLE_OK || !r.abandonReason_.empty()) {
        // Our own reason goes first: when onBody stops a transfer, curl reports just a write
        // error, which hides the cause.
        if (!r.abandonReason_.empty()) {
            r.error_ = r.abandonReason_;
        } else if (curlCode == CURLE_FILESIZE_EXCEEDED) {
            r.error_ = "body larger than " + std::to_string(options_.maxBodyBytes) + " bytes, transfer abandoned";
        } else {
            r.error_ = curl_easy_strerror(static_cast<CURLcode>(curlCode));
            if (r.curlError_[0] != '\0') r.error_ += std::string(": ") + r.curlError_.data();
        }
        r.body_.clear();
    }
    detach(r);
    r.done_ = true;
}

void HttpClient::abandonOverdue() {
    auto now = std::chrono::steady_clock::now();
    auto stallLimit = std::chrono::milliseconds(options_.stallTimeoutMs);
    // Collected first because abandon() erases from active_, which would invalidate the loop's
    // iterators.
    std::vector<std::pair<HttpRequest*, std::string>> overdue;
    for (HttpRequest* r : active_) {
        if (now - r->started_ > r->deadline_) {
            overdue.emplace_back(r, "not done within " + std::to_string(r->deadline_.count()) +
                                        " ms, transfer abandoned");
        } else if (now - r->lastActivity_ > stallLimit) {
            overdue.emplace_back(r, "no data for " + std::to_string(options_.stallTimeoutMs) +
                                        " ms, transfer abandoned");
        }
    }
    for (auto& [r, reason] : overdue) abandon(*r, std::move(reason));
}

void HttpClient::abandon(HttpRequest& r, std::string reason) {
    if (r.client_) r.client_->detach(r);
    r.body_.clear();
    r.error_ = std::move(reason);
    r.done_ = true;
}

// Clearing both pointers makes a second call do nothing. The handle leaves the multi before it is
// freed, and the header list goes last because curl uses it without copying.
void HttpClient::detach(HttpRequest& r) {
    active_.erase(std::remove(active_.begin(), active_.end(), &r), active_.end());
    if (r.handle_) {
        CURL* easy = easyOf(r.handle_);
        curl_multi_remove_handle(multiOf(multi_), easy);
        curl_easy_cleanup(easy);
        r.handle_ = nullptr;
    }
    if (r.headerList_) {
        curl_slist_free_all(static_cast<curl_slist*>(r.headerList_));
        r.headerList_ = nullptr;
    }
}

std::size_t HttpClient::onBody(char* data, std::size_t size, std::size_t count, void* request) {
    auto& r = *static_cast<HttpRequest*>(request);
    std::size_t n = size * count;
    r.touch();
    std::size_t limit = r.client_ ? r.client_->options_.maxBodyBytes : 0;
    // A body of exactly the limit is accepted.
    if (r.body_.size() + n > limit) {
        r.abandonReason_ = "body larger than " + std::to_string(limit) + " bytes, transfer abandoned";
        return 0;  // curl ends the transfer with a write error
    }
    r.body_.append(data, n);
    return n;
}

std::size_t HttpClient::onHeader(char*, std::size_t size, std::size_t count, void* request) {
    static_cast<HttpRequest*>(request)->touch();
    // Any other count would make curl end the transfer with an error.
    return size * count;
}

int HttpClient::onProgress(void* request, std::int64_t, std::int64_t, std::int64_t, std::int64_t uploaded) {
    auto& r = *static_cast<HttpRequest*>(request);
    // curl calls this even when nothing moves, so only a changed count is activity. This keeps a
    // long form upload from looking stalled while no answer bytes arrive.
    if (uploaded != r.lastUploaded_) {
        r.lastUploaded_ = uploaded;
        r.touch();
    }
    return 0;
}

void HttpClient::waitForActivity(int limitMs) {
    if (!multi_ || active_.empty() || limitMs <= 0) return;
    // Only waits; the transfers move at the next poll().
    curl_multi_poll(multiOf(multi_), nullptr, 0, limitMs, nullptr);
}

}  // namespace korva
