#pragma once
#include <string>
#include <string_view>

namespace korva {

class Device;

// Opens one of the app's web pages (legal pages, blog) in the device's
// browser. The addresses are settings of the installation; a setting that is
// empty or not an http or https address opens nothing and gives one warning
// line naming the handler and the setting, so a broken installation shows up
// in the log instead of handing the browser something it cannot show; the
// person learns it from the device's failure handler (PageOpenerNotice).
class PageOpener {
public:
    // The base address with its trailing slashes dropped, followed by `path`
    // ("/datenschutz"); an empty path leaves the address as it is.
    static std::string join(std::string_view base, std::string_view path);

    // Opens join(setting, path) through `device`. `handler` and
    // `settingName` go into the warning. True when the page was handed over.
    static bool open(Device* device, const std::string& handler, const std::string& settingName,
                     const std::string& setting, std::string_view path);
};

}  // namespace korva
