/*
 * Holds the rules shared by the device implementations: which addresses may open, when a fix may
 * be given out and how permission answers are stored. openUrl() checks the address before
 * launchUrl() sees it and reports either failure to the handler. lastLocation() likewise asks for
 * consent before it asks the implementation for its fix.
 */
#include "Device.h"

#include <chrono>

#include "platform/engine/Log.h"
#include "platform/storage/Preferences.h"

namespace korva {
namespace {

constexpr std::size_t kLoggedUrlLength = 200;

// Folds only the text to lower case, so the prefix must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The refused text goes into a log line: keep it on one line and short.
std::string printable(std::string_view url) {
    std::string out;
    for (char c : url.substr(0, kLoggedUrlLength)) {
        // Unsigned, so bytes of 0x80 and above are kept; as negative chars they would fall below
        // 0x20 and turn into '?'.
        unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (url.size() > kLoggedUrlLength) out += "...";
    return out;
}

}  // namespace

bool Device::isOpenableUrl(std::string_view url) {
    std::size_t rest = 0;
    if (startsWithIgnoringCase(url, "https://"))
        rest = 8;
    else if (startsWithIgnoringCase(url, "http://"))
        rest = 7;
    else
        return false;
    if (url.size() == rest || url[rest] == '/') return false;  // no host
    for (char c : url) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

double Device::wallClockSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::optional<LocationFix> Device::lastLocation() {
    if (!locationAllowed()) return std::nullopt;
    return currentFix();
}

PermissionState Device::recalledAnswer(const std::string& name) const {
    if (!answers_) return PermissionState::NotAsked;
    std::string kept = answers_->getString(kAnswerKeyPrefix + name);
    if (kept == kAnswerGranted) return PermissionState::Granted;
    if (kept == kAnswerDenied) return PermissionState::Denied;
    // No entry, or a text other than the two known answers, counts as not asked.
    return PermissionState::NotAsked;
}

void Device::keepAnswer(const std::string& name, PermissionState state) {
    if (!answers_ || state == PermissionState::NotAsked) return;
    answers_->setString(kAnswerKeyPrefix + name, state == PermissionState::Granted ? kAnswerGranted : kAnswerDenied);
}

bool Device::openUrl(const std::string& url) {
    if (!isOpenableUrl(url)) {
        Log::warning("openUrl: refused \"" + printable(url) + "\": only http and https addresses with a host open");
        reportUnopened(url);
        return false;
    }
    if (!launchUrl(url)) {
        reportUnopened(url);
        return false;
    }
    // Recorded once the launch succeeded; an opener that gives up later does not take the address
    // out again.
    openedUrls_.push_back(url);
    return true;
}

void Device::reportUnopened(const std::string& url) {
    if (openFailure_) openFailure_(url);
}

}  // namespace korva
