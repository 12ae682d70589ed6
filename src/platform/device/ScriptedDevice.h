#pragma once
#include <map>
#include <optional>
#include <string>

#include "Device.h"

namespace korva {

class Settings;

// The device of headless runs and tests: every answer comes from a control.
//
// Defaults: network reachable over the local network; location switched on by
// the user but no position until setLocation(); every permission not asked.
// A request for a permission nobody has decided answers with the request
// answer (granted unless setRequestAnswer says otherwise), so an unattended
// run behaves like a user who taps "allow"; a permission the script already
// granted or denied keeps that answer, and askAgain() gets the same answers
// (the scripted person does not change their mind unless the script says
// so). With rememberAnswersIn() the answers outlive the run. Pages are
// recorded, never opened.
class ScriptedDevice : public Device {
public:
    ScriptedDevice() = default;

    // Network and position from the settings, for runs that want the same
    // answers as the desktop build.
    void applySettings(const Settings& settings);

    // Controls
    void setPermission(const std::string& name, PermissionState state);
    void setRequestAnswer(PermissionState answer) { requestAnswer_ = answer; }
    int requestCount(const std::string& name) const;
    void setNetwork(bool reachable);
    void setReachability(Reachability reachability) { reachability_ = reachability; }
    void setLocationEnabled(bool enabled) { locationEnabled_ = enabled; }
    // A fix at the given position, stamped with the current wall-clock time.
    void setLocation(double latitude, double longitude);
    void setLocationFix(const LocationFix& fix) { fix_ = fix; }
    void clearLocation() { fix_.reset(); }
    void setLocationStatus(LocationStatus status) { status_ = status; }
    // What the last start asked for; nothing before the first.
    std::optional<float> requestedAccuracy() const { return requestedAccuracy_; }
    int locationStartCount() const { return startCount_; }
    // An opener that fails, as on a device without a browser.
    void setOpenerFails(bool fails) { openerFails_ = fails; }

    // Device
    PermissionState permission(const std::string& name) override;
    void requestPermission(const std::string& name) override;
    void askAgain(const std::string& name) override { requestPermission(name); }
    Reachability reachability() override { return reachability_; }
    bool locationEnabledByUser() override { return locationEnabled_; }
    using Device::startLocation;
    void startLocation(float desiredAccuracyMeters, float updateDistanceMeters) override;
    void stopLocation() override { status_ = LocationStatus::Stopped; }
    LocationStatus locationStatus() override { return status_; }

protected:
    std::optional<LocationFix> currentFix() override;
    bool launchUrl(const std::string& url) override;

private:
    std::map<std::string, PermissionState> permissions_;
    std::map<std::string, int> requests_;
    PermissionState requestAnswer_ = PermissionState::Granted;
    Reachability reachability_ = Reachability::ViaLocalArea;
    bool locationEnabled_ = true;
    LocationStatus status_ = LocationStatus::Stopped;
    std::optional<LocationFix> fix_;
    std::optional<float> requestedAccuracy_;
    int startCount_ = 0;
    bool openerFails_ = false;
};

}  // namespace korva
