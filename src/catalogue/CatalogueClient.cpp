#include "CatalogueClient.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/Log.h"
#include "platform/json/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/settings/Settings.h"

namespace korva {
namespace {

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
    std::string base = settings.catalogueBaseUrl();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + kServicePath;
}

std::shared_ptr<HttpRequest> CatalogueClient::formRequest(std::string_view name, std::string_view value) const {
    return http_.postForm(serviceUrl_, {{std::string(name), std::string(value)}});
}

JsonValue CatalogueClient::listOf(const HttpRequest& request) {
    if (!request.ok()) return {};
    JsonValue list = Json::parse(request.body());
    return list.isArray() ? list : JsonValue{};
}

bool CatalogueClient::listArrived(const HttpRequest& request) { return listOf(request).isArray(); }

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

Routine CatalogueClient::fetchLists(std::string& kategorien, std::string& bodenbelaege) const {
    auto categories = formRequest("request", "kategorie");
    co_await categories->wait();
    kategorien = categories->body();
    auto coverings = formRequest("request", "bodenbelag");
    co_await coverings->wait();
    bodenbelaege = coverings->body();
}

}  // namespace korva
