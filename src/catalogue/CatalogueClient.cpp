/*
 * Talks to the catalogue service and sorts usable answers from unusable ones. fetchLists posts one
 * form request after the other and hands each finished request to takeList, which chooses between
 * the fresh body, the stored list and an empty text. listOf is the single test of what counts as a
 * list, and listArrived builds on it. failureText puts the reason for a failure into words for the
 * log.
 */
#include "CatalogueClient.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/Log.h"
#include "platform/json/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/Preferences.h"
#include "CatalogueStore.h"

namespace korva {
namespace {

bool containsNoCase(std::string_view text, std::string_view part) {
    // The casts matter: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127, such as those of UTF-8 umlauts.
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// A stored list stands in only for an answer that is not a list itself.
void takeList(const HttpRequest& request, const char* name, const char* storedKey, const Preferences* stored,
              std::string& out) {
    // `out` is assigned on each of the three ways through, so an older text in it never survives.
    if (CatalogueClient::listArrived(request)) {
        out = request.body();
        return;
    }
    std::string reason = CatalogueClient::failureText(request);
    std::string kept = stored ? stored->getString(storedKey) : std::string();
    // The stored text is parsed as well, so a damaged or empty one is not passed off as a list.
    if (!kept.empty() && Json::parse(kept).isArray()) {
        Log::warning(std::string("Liste ") + name + " nicht geladen (" + reason + "); gespeicherte Liste verwendet");
        out = std::move(kept);
        return;
    }
    Log::warning(std::string("Liste ") + name + " nicht geladen (" + reason + ")");
    // A successful answer that is no array is handed on as it came; after a failed request the
    // text is empty.
    out = request.ok() ? request.body() : std::string();
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

CatalogueClient::CatalogueClient(HttpClient& http, std::string serviceUrl)
    : http_(http), serviceUrl_(std::move(serviceUrl)) {}

std::string CatalogueClient::serviceUrl(const Settings& settings) {
    // kServicePath starts with a slash, so slashes at the end of the base are dropped first; a
    // base ending in "//" still gives one slash at the joint.
    std::string base = settings.catalogueBaseUrl();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + kServicePath;
}

std::shared_ptr<HttpRequest> CatalogueClient::formRequest(std::string_view name, std::string_view value) const {
    return http_.postForm(serviceUrl_, {{std::string(name), std::string(value)}});
}

// A failed request and a body that is no array both give the default JsonValue, so callers need a
// single check for both.
JsonValue CatalogueClient::listOf(const HttpRequest& request) {
    if (!request.ok()) return {};
    JsonValue list = Json::parse(request.body());
    return list.isArray() ? list : JsonValue{};
}

bool CatalogueClient::listArrived(const HttpRequest& request) { return listOf(request).isArray(); }

// Meant for requests already found unusable. The order counts: a transport error comes first, then
// a missing answer, then the status. What is left is a 2xx answer, and its body is not parsed
// again here.
std::string CatalogueClient::failureText(const HttpRequest& request) {
    const std::string& error = request.error();
    if (!error.empty()) {
        // The kind of failure is read from the wording of the error text, so "Timeout" and "timed
        // out" both match "time". New wording in the transport errors may need a new entry here.
        bool timedOut = containsNoCase(error, "time") || containsNoCase(error, "no data for") ||
                        containsNoCase(error, "not done within") || containsNoCase(error, "deadline");
        return (timedOut ? "Zeitüberschreitung: " : "Verbindungsfehler: ") + error;
    }
    if (!request.done()) return "keine Antwort";
    if (request.status() < 200 || request.status() >= 300) return "Status " + std::to_string(request.status());
    return "ungültiges JSON";
}

// The probe only asks whether the service is there: it need not wait as long
// as a list or a picture.
std::shared_ptr<HttpRequest> CatalogueClient::probe(const std::string& url) const {
    return http_.get(url, {.deadlineMs = 10'000});
}

bool CatalogueClient::isDownloadAddress(std::string_view url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

std::shared_ptr<HttpRequest> CatalogueClient::download(const std::string& url) const {
    if (!isDownloadAddress(url)) {
        Log::warning("Bildadresse abgelehnt (nur http und https): " + url);
        return nullptr;
    }
    return http_.get(url);
}

// The covering request is not sent until the category answer has been dealt with. The local shared
// pointers live in the coroutine's frame and keep each request alive across its co_await.
Routine CatalogueClient::fetchLists(std::string& kategorien, std::string& bodenbelaege,
                                    const Preferences* stored) const {
    auto categories = formRequest("request", "kategorie");
    co_await categories->wait();
    takeList(*categories, "kategorie", CatalogueStore::kCategoryListText, stored, kategorien);
    auto coverings = formRequest("request", "bodenbelag");
    co_await coverings->wait();
    takeList(*coverings, "bodenbelag", CatalogueStore::kCoveringListText, stored, bodenbelaege);
}

}  // namespace korva
