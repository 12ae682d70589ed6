#include "tools/service/Server.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/storage/ImageCodec.h"
#include "tools/service/ConnectionCloser.h"
#include "tools/service/MarketTable.h"
#include "tools/service/Pages.h"
#include "tools/service/StaticMap.h"

namespace korva::service {
namespace {

constexpr const char* kCatalogueAddress = "/webservice/intern/";
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";

// What the request log adds to the line of the request in progress on this
// connection thread; handlers and the logger run on the same thread.
thread_local std::string tFaultNote;

std::optional<std::string> requestField(const httplib::Request& req) {
    if (!req.has_param("request")) return std::nullopt;
    return req.get_param_value("request");
}

// Equal length and content without stopping at the first difference, so the
// answer time says nothing about how much of a guess was right.
bool sameSecret(const std::string& a, const std::string& b) {
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(ca ^ cb);
    }
    return diff == 0;
}

// Degrees as the app may send them: a point or, from a German device, a
// comma as the decimal separator.
std::optional<double> parseDegrees(std::string text, double limit) {
    if (std::count(text.begin(), text.end(), ',') == 1 && text.find('.') == std::string::npos)
        std::replace(text.begin(), text.end(), ',', '.');
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || !std::isfinite(value) ||
        std::abs(value) > limit)
        return std::nullopt;
    return value;
}

std::string randomBytes() {
    std::random_device seed;
    std::mt19937 rng(seed());
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(256, 4096);
    std::string out(length(rng), '\0');
    for (auto& c : out) c = static_cast<char>(byte(rng));
    // Never the start of a JSON array or of a JPEG or PNG file.
    out[0] = '\x01';
    return out;
}

}  // namespace

Server::Server(std::unique_ptr<Catalogue> catalogue, ServerOptions options)
    : catalogue_(std::move(catalogue)),
      options_(std::move(options)),
      log_(options_.logSink),
      http_(std::make_unique<httplib::Server>()) {
    for (const FaultRule& rule : options_.faults) faults_.push_back({rule});
    // Hanging answers hold a thread each; leave room for the others.
    http_->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Short keep-alive, so a stop does not wait long for idle connections,
    // but many requests on each: a load fetches a few hundred pictures over
    // a handful of connections, and a connection closed every fifth request
    // would measure the service's reconnects, not the app.
    http_->set_keep_alive_timeout(1);
    http_->set_keep_alive_max_count(100000);
    // Answers go out as they are written; Nagle's wait for the client's
    // acknowledgement would put up to 40 ms after every small answer.
    http_->set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which lets a second
    // service bind the same port and take half of the connections.
    http_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        log_.write(req.method, req.target, res.status, tFaultNote);
        tFaultNote.clear();
    });
    routes();
}

Server::~Server() { stop(); }

std::string Server::baseUrl() const { return "http://" + options_.host + ":" + std::to_string(port_); }

bool Server::start(int port) {
    if (started_) return false;
    if (port == 0) {
        port_ = http_->bind_to_any_port(options_.host);
        if (port_ <= 0) return false;
    } else {
        if (!http_->bind_to_port(options_.host, port)) return false;
        port_ = port;
    }
    started_ = true;
    thread_ = std::thread([this] {
        http_->listen_after_bind();
        listenEnded_ = true;
    });
    // A stop that comes before the accept loop runs would be lost and the
    // loop would run on, so start returns only once it is running.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!http_->is_running() && !listenEnded_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return http_->is_running();
}

void Server::stop() {
    {
        std::lock_guard lock(stateMutex_);
        stopping_ = true;
        shutdownRequested_ = true;
    }
    stateChanged_.notify_all();
    if (!started_) return;
    http_->stop();
    if (thread_.joinable()) thread_.join();
}

void Server::requestShutdown() {
    {
        std::lock_guard lock(stateMutex_);
        shutdownRequested_ = true;
    }
    stateChanged_.notify_all();
}

void Server::waitForShutdownRequest() {
    std::unique_lock lock(stateMutex_);
    stateChanged_.wait(lock, [this] { return shutdownRequested_; });
}

bool Server::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(stateMutex_);
    return !stateChanged_.wait_for(lock, duration, [this] { return stopping_; });
}

bool Server::holdUntilCleared(std::size_t since) {
    std::unique_lock lock(stateMutex_);
    stateChanged_.wait(lock, [&] { return stopping_ || clearings_.load() != since; });
    return !stopping_;
}

void Server::addFault(FaultRule rule) {
    std::lock_guard lock(faultMutex_);
    faults_.push_back({std::move(rule)});
}

void Server::clearFaults() {
    {
        std::lock_guard lock(faultMutex_);
        faults_.clear();
        ++clearings_;
    }
    // Taken once, so a hold between its check and its wait cannot miss this.
    { std::lock_guard lock(stateMutex_); }
    stateChanged_.notify_all();
}

std::optional<FaultRule> Server::faultFor(const httplib::Request& req, std::size_t& clearings) {
    std::lock_guard lock(faultMutex_);
    clearings = clearings_.load();
    auto field = requestField(req);
    for (auto& active : faults_) {
        if (!active.rule.matches(req.path, field)) continue;
        // Counted under the lock, so two requests arriving together never
        // both pass as the last one let through.
        if (active.matched++ < active.rule.after) continue;
        return active.rule;
    }
    return std::nullopt;
}

void Server::route(const char* method, const char* pattern, Handler handler, bool faultable) {
    auto wrapped = [this, handler, faultable](const httplib::Request& req, httplib::Response& res) {
        tFaultNote.clear();
        if (options_.onRequest) options_.onRequest(req.method, req.path);
        if (faultable) {
            std::size_t clearings = 0;
            if (auto rule = faultFor(req, clearings)) {
                tFaultNote = std::string("fault ") + rule->text();
                applyFault(*rule, clearings, req, res, handler);
                return;
            }
        }
        (this->*handler)(req, res);
    };
    if (std::string_view(method) == "GET")
        http_->Get(pattern, wrapped);
    else
        http_->Post(pattern, wrapped);
}

void Server::applyFault(const FaultRule& rule, std::size_t clearings, const httplib::Request& req,
                        httplib::Response& res, Handler handler) {
    switch (rule.kind) {
        case FaultKind::Status500:
            res.status = 500;
            res.set_content("Interner Serverfehler (absichtlich herbeigeführt)", kText);
            return;
        case FaultKind::Garbage:
            res.status = 200;
            res.set_content(randomBytes(), "application/octet-stream");
            return;
        case FaultKind::Drop:
            closeConnection(req.remote_addr, req.remote_port, req.local_port);
            return;
        case FaultKind::Hang:
            // Bounded by the server's own life: stop() wakes it.
            log_.message("hang " + req.method + " " + req.path + ": held until the server stops");
            ++held_;
            pause(std::chrono::hours(24));
            --held_;
            closeConnection(req.remote_addr, req.remote_port, req.local_port);
            return;
        case FaultKind::Hold: {
            log_.message("hold " + req.method + " " + req.path + ": held until the faults are cleared");
            ++held_;
            const bool released = holdUntilCleared(clearings);
            --held_;
            if (released) break;  // answered as usual below
            closeConnection(req.remote_addr, req.remote_port, req.local_port);
            return;
        }
        case FaultKind::Truncate:
        case FaultKind::Slow:
            break;
    }
    (this->*handler)(req, res);
    if (rule.kind == FaultKind::Hold) return;
    // Both of these deliver the real answer, damaged in how it travels.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    std::string type = res.get_header_value("Content-Type");
    if (type.empty()) type = "application/octet-stream";
    if (rule.kind == FaultKind::Truncate) {
        // Announce more than is sent, send half, then let the connection close.
        res.set_content_provider(body->size() + 1024, type, [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            std::size_t half = body->size() / 2;
            if (offset < half) sink.write(body->data() + offset, half - offset);
            return false;
        });
        return;
    }
    int pieces = std::max(1, options_.slowPieces);
    std::size_t pieceSize = std::max<std::size_t>(1, (body->size() + static_cast<std::size_t>(pieces) - 1) /
                                                         static_cast<std::size_t>(pieces));
    res.set_content_provider(body->size(), type,
                             [this, body, pieceSize](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 std::size_t n = std::min({pieceSize, length, body->size() - offset});
                                 if (!pause(options_.slowPause)) return false;
                                 return sink.write(body->data() + offset, n);
                             });
}

void Server::routes() {
    route("GET", kCatalogueAddress, &Server::probe);
    route("POST", kCatalogueAddress, &Server::catalogueRequest);
    route("GET", R"(/bilder/.+)", &Server::picture);
    route("POST", "/markt", &Server::market);
    route("GET", "/maps/api/staticmap", &Server::staticMap);
    route("GET", "/datenschutz", &Server::privacy);
    route("GET", "/agb", &Server::terms);
    route("GET", "/blog/", &Server::blog);
    route("GET", "/markt/seite", &Server::marketPage);
    route("GET", "/maerkte", &Server::marketOverview);
    // The admin exchanges stay healthy whatever is broken, so tests can
    // always repair the service.
    route("POST", "/admin/touch", &Server::adminTouch, false);
    route("POST", "/admin/fault", &Server::adminFault, false);
    route("POST", "/admin/clear-faults", &Server::adminClearFaults, false);
    route("POST", "/admin/shutdown", &Server::adminShutdown, false);
}

void Server::catalogueRequest(const httplib::Request& req, httplib::Response& res) {
    std::string request = req.get_param_value("request");
    if (request == "kategorie") {
        res.set_content(catalogue_->categoryList(baseUrl()), kJson);
    } else if (request == "bodenbelag") {
        res.set_content(catalogue_->coveringList(baseUrl()), kJson);
    } else if (request == "zeit") {
        res.set_content(kUtf8Bom + std::to_string(catalogue_->serverTime()), kText);
    } else {
        res.status = 400;
        res.set_content("Unbekannte Anfrage: erwartet request=kategorie, bodenbelag oder zeit", kText);
    }
}

void Server::probe(const httplib::Request&, httplib::Response& res) { res.set_content(probePage(), kHtml); }

void Server::picture(const httplib::Request& req, httplib::Response& res) {
    auto pic = catalogue_->picture(req.path);
    if (!pic) {
        res.status = 404;
        res.set_content("Bild nicht gefunden", kText);
        return;
    }
    res.set_content(std::string(pic->bytes.begin(), pic->bytes.end()), pic->contentType);
}

void Server::market(const httplib::Request& req, httplib::Response& res) {
    if (!sameSecret(req.get_param_value("user"), options_.marketUser) ||
        !sameSecret(req.get_param_value("password"), options_.marketPassword)) {
        res.status = 401;
        res.set_content("Zugangsdaten ungültig", kText);
        return;
    }
    auto lat = parseDegrees(req.get_param_value("lat"), 90.0);
    auto lon = parseDegrees(req.get_param_value("lon"), 180.0);
    if (!lat || !lon) {
        res.status = 400;
        res.set_content("lat und lon müssen Gradzahlen sein", kText);
        return;
    }
    auto nearest = nearestMarket(*lat, *lon);
    if (!nearest) {
        res.status = 503;
        res.set_content("Keine Märkte bekannt", kText);
        return;
    }
    nlohmann::json answer{
        {"marktname", nearest->market->name},
        {"url", baseUrl() + "/markt/seite?markt=" + std::to_string(nearest->market->id)},
        {"distance", std::to_string(std::llround(nearest->kilometres))},
        {"valuesLoaded", true},
    };
    res.set_content(answer.dump(-1, ' ', false), kJson);
}

void Server::staticMap(const httplib::Request& req, httplib::Response& res) {
    MapParse parsed = parseMapRequest(req.params);
    if (!parsed.request) {
        res.status = 400;
        res.set_content(parsed.error, kText);
        return;
    }
    auto png = encodePng(drawMap(*parsed.request));
    if (!png) {
        res.status = 500;
        res.set_content("Karte konnte nicht gezeichnet werden", kText);
        return;
    }
    res.set_content(std::string(png->begin(), png->end()), "image/png");
}

void Server::privacy(const httplib::Request&, httplib::Response& res) { res.set_content(privacyPage(), kHtml); }
void Server::terms(const httplib::Request&, httplib::Response& res) { res.set_content(termsPage(), kHtml); }
void Server::blog(const httplib::Request&, httplib::Response& res) { res.set_content(blogPage(), kHtml); }

void Server::marketPage(const httplib::Request& req, httplib::Response& res) {
    res.set_content(korva::service::marketPage(req.get_param_value("markt")), kHtml);
}

void Server::marketOverview(const httplib::Request&, httplib::Response& res) {
    res.set_content(marketOverviewPage(baseUrl()), kHtml);
}

void Server::adminTouch(const httplib::Request& req, httplib::Response& res) {
    auto zeit = catalogue_->touch(req.get_param_value("name"));
    if (!zeit) {
        res.status = 404;
        res.set_content("Unbekannter Name", kText);
        return;
    }
    res.set_content(std::to_string(*zeit), kText);
}

void Server::adminFault(const httplib::Request& req, httplib::Response& res) {
    auto rule = FaultRule::parse(req.get_param_value("kind") + ":" + req.get_param_value("prefix"));
    if (!rule) {
        res.status = 400;
        res.set_content("Ungültige Störung: kind (status500, garbage, truncate, slow, drop, hang, hold; "
                        "KIND@N nach N Anfragen) und prefix (/pfad) nötig",
                        kText);
        return;
    }
    addFault(*rule);
    res.set_content(rule->text(), kText);
}

void Server::adminClearFaults(const httplib::Request&, httplib::Response& res) {
    clearFaults();
    res.set_content("ok", kText);
}

void Server::adminShutdown(const httplib::Request&, httplib::Response& res) {
    requestShutdown();
    res.set_content("Dienst wird beendet", kText);
}

}  // namespace korva::service
