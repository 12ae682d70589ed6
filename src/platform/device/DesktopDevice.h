#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "Device.h"

namespace korva {

class Settings;

// The device of the window build. Network and position come from the
// settings ("network", "location"); pages open in the desktop's browser
// through xdg-open, started without a shell.
//
// Permissions: a request goes to the prompt hook the app may set; the hook
// gets the permission's name and an answer function it may call at once or
// later (say, from a dialog). Without a hook every request is granted. With
// rememberAnswersIn() the answers outlive the run, as a phone keeps them.
class DesktopDevice : public Device {
public:
    using PermissionAnswer = std::function<void(bool granted)>;
    using PermissionPrompt = std::function<void(const std::string& permission, PermissionAnswer answer)>;

    struct Options {
        std::string opener = "xdg-open";  // looked up in PATH
        double locationStartupSeconds = 0.5;
    };

    explicit DesktopDevice(const Settings& settings);
    DesktopDevice(const Settings& settings, Options options);
    ~DesktopDevice() override;
    DesktopDevice(const DesktopDevice&) = delete;
    DesktopDevice& operator=(const DesktopDevice&) = delete;

    void setPermissionPrompt(PermissionPrompt prompt) { prompt_ = std::move(prompt); }

    PermissionState permission(const std::string& name) override;
    void requestPermission(const std::string& name) override;
    void askAgain(const std::string& name) override;
    bool asking(const std::string& name) override;
    Reachability reachability() override { return reachability_; }
    bool locationEnabledByUser() override { return position_.has_value(); }
    using Device::startLocation;
    void startLocation(float desiredAccuracyMeters, float updateDistanceMeters) override;
    void stopLocation() override;
    LocationStatus locationStatus() override { return status_; }
    void tick(double now) override;

    // Openers started and not yet finished.
    std::size_t runningOpeners() const { return openers_.size(); }

protected:
    std::optional<LocationFix> currentFix() override;
    bool launchUrl(const std::string& url) override;

private:
    struct PermissionTable {
        std::map<std::string, PermissionState> states;
        std::map<std::string, bool> pending;
        DesktopDevice* owner = nullptr;  // cleared when the device goes
    };

    void ask(const std::string& name);

    void reapOpeners();

    Options options_;
    PermissionPrompt prompt_;
    // Shared with answer functions that may outlive the device.
    std::shared_ptr<PermissionTable> permissions_ = std::make_shared<PermissionTable>();
    Reachability reachability_;
    std::optional<LocationFix> position_;
    LocationStatus status_ = LocationStatus::Stopped;
    double now_ = 0;
    double startedAt_ = 0;
    struct Opener {
        pid_t pid;
        std::string url;
    };
    std::vector<Opener> openers_;
    bool tearingDown_ = false;  // nobody left to tell about a failed page
};

}  // namespace korva
