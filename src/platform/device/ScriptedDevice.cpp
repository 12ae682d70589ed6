/*
 * Plays the device from values set by its controls, without waiting for a person, a service or a
 * browser. Requests take the preset answer at once, and a location start goes straight to Running
 * or Failed. Permission answers still pass through the base class's store, so they can be recalled
 * as on other devices.
 */
#include "ScriptedDevice.h"

#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

namespace korva {

void ScriptedDevice::applySettings(const Settings& settings) {
    setNetwork(settings.networkReachable());
    if (auto location = settings.location())
        setLocation(location->lat, location->lon);
    else
        clearLocation();
}

void ScriptedDevice::setPermission(const std::string& name, PermissionState state) {
    // NotAsked goes into the table but not into the store, and the table entry then hides a stored
    // answer from permission().
    permissions_[name] = state;
    keepAnswer(name, state);
}

int ScriptedDevice::requestCount(const std::string& name) const {
    auto it = requests_.find(name);
    return it == requests_.end() ? 0 : it->second;
}

void ScriptedDevice::setNetwork(bool reachable) {
    reachability_ = reachable ? Reachability::ViaLocalArea : Reachability::NotReachable;
}

void ScriptedDevice::setLocation(double latitude, double longitude) {
    fix_ = LocationFix{latitude, longitude, 0.0, 5.0f, Device::wallClockSeconds()};
}

PermissionState ScriptedDevice::permission(const std::string& name) {
    auto it = permissions_.find(name);
    if (it != permissions_.end()) return it->second;
    PermissionState kept = recalledAnswer(name);
    if (kept != PermissionState::NotAsked) permissions_[name] = kept;
    return kept;
}

void ScriptedDevice::requestPermission(const std::string& name) {
    // Counted before the check, so requests that are already answered count too.
    ++requests_[name];
    if (permission(name) != PermissionState::NotAsked) return;
    permissions_[name] = requestAnswer_;
    keepAnswer(name, requestAnswer_);
}

void ScriptedDevice::startLocation(float desiredAccuracyMeters, float) {
    if (status_ == LocationStatus::Initializing || status_ == LocationStatus::Running) return;
    ++startCount_;
    requestedAccuracy_ = desiredAccuracyMeters;
    // A failed start can be tried again, and each try raises startCount_; a call while running
    // does not.
    status_ = locationEnabled_ ? LocationStatus::Running : LocationStatus::Failed;
}

std::optional<LocationFix> ScriptedDevice::currentFix() {
    if (status_ != LocationStatus::Running || !locationEnabled_) return std::nullopt;
    return fix_;
}

bool ScriptedDevice::launchUrl(const std::string&) {
    if (openerFails_) Log::warning("openUrl: the scripted device has no browser");
    return !openerFails_;
}

}  // namespace korva
