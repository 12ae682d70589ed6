#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Routine.h"
#include "platform/json/JsonValue.h"

namespace korva {

class HttpClient;
class HttpRequest;
class Preferences;
class Settings;
class JsonValue;

// The exchanges with the catalogue web service: form requests with the one
// field "request", the probe, and the picture downloads the lists point at.
class CatalogueClient {
public:
    static constexpr const char* kServicePath = "/webservice/intern/";

    CatalogueClient(HttpClient& http, std::string serviceUrl);

    // catalogueBaseUrl of the settings + "/webservice/intern/".
    static std::string serviceUrl(const Settings& settings);

    // One form field, "request" = "kategorie", "bodenbelag" or "zeit".
    std::shared_ptr<HttpRequest> formRequest(std::string_view name, std::string_view value) const;
    std::shared_ptr<HttpRequest> probe() const { return probe(serviceUrl_); }
    std::shared_ptr<HttpRequest> probe(const std::string& url) const;
    // Null, with a warning, for an address that is not http or https: a list
    // entry must not make the app read local files or speak other schemes.
    // Redirects to other schemes are refused by the HttpClient itself.
    std::shared_ptr<HttpRequest> download(const std::string& url) const;

    // Asks for the category list, then the covering list, and keeps their
    // bodies. A list that does not come as a JSON array (no network,
    // refused, timed out, an error status, a broken body) is taken from
    // the lists the last load stored ("JSDatensatz1", "JSDatensatz2") when
    // `stored` is given, so what is on the device can be browsed offline;
    // without a stored list it reads as a list without entries. The
    // client, both texts and `stored` must outlive the routine.
    Routine fetchLists(std::string& kategorien, std::string& bodenbelaege, const Preferences* stored = nullptr) const;

    static bool isDownloadAddress(std::string_view url);
    // The entries of a list answer: a transfer that failed, or a body that is
    // no JSON array, gives none (and listArrived() says so).
    static JsonValue listOf(const HttpRequest& request);
    static bool listArrived(const HttpRequest& request);
    // Why a list or picture request gave nothing usable, for the log: the
    // transport error (a time-out said as such), the status, or, for a
    // 2xx answer, "ungültiges JSON".
    static std::string failureText(const HttpRequest& request);
    const std::string& address() const { return serviceUrl_; }

private:
    HttpClient& http_;
    std::string serviceUrl_;
};

}  // namespace korva
