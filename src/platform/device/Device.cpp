#include "Device.h"

#include <chrono>

#include "platform/engine/Log.h"

namespace korva {
namespace {

constexpr std::size_t kLoggedUrlLength = 200;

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

bool Device::openUrl(const std::string& url) {
    if (!isOpenableUrl(url)) {
        Log::warning("openUrl: refused \"" + printable(url) + "\": only http and https addresses with a host open");
        return false;
    }
    if (!launchUrl(url)) return false;
    openedUrls_.push_back(url);
    return true;
}

}  // namespace korva
