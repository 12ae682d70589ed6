#include "PageOpener.h"

#include "platform/device/Device.h"
#include "platform/engine/Log.h"

namespace korva {

std::string PageOpener::join(std::string_view base, std::string_view path) {
    if (path.empty()) return std::string(base);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base) + std::string(path);
}

bool PageOpener::open(Device* device, const std::string& handler, const std::string& settingName,
                      const std::string& setting, std::string_view path) {
    // The person pressed a link: whatever stops it, they are told (through
    // the device's failure handler), not only the log.
    if (setting.empty()) {
        Log::warning(handler + ": keine Adresse eingestellt (" + settingName + "), nichts geöffnet");
        if (device) device->reportUnopened("");
        return false;
    }
    // Checked before the path is added: "/datenschutz" behind an unusable
    // base must not turn into something that looks openable.
    if (!Device::isOpenableUrl(setting)) {
        Log::warning(handler + ": " + settingName + " ist keine http- oder https-Adresse, nichts geöffnet");
        if (device) device->reportUnopened(join(setting, path));
        return false;
    }
    if (!device) {
        Log::warning(handler + ": kein Gerätedienst zum Öffnen von Seiten");
        return false;
    }
    return device->openUrl(join(setting, path));
}

}  // namespace korva
