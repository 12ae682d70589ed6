/*
 * Serves permissions from a table in memory, location from a position read once from the settings,
 * and pages through child processes. An answer reaches the table from the prompt hook, or at once
 * as a grant when no hook is set, and then goes to keepAnswer(). Location start-up and finished
 * openers move on in tick(), so their outcome shows after a later tick rather than in the call
 * that began them.
 */
#include "DesktopDevice.h"

#include <cerrno>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

extern char** environ;

namespace korva {

DesktopDevice::DesktopDevice(const Settings& settings) : DesktopDevice(settings, Options{}) {}

DesktopDevice::DesktopDevice(const Settings& settings, Options options)
    : options_(std::move(options)),
      reachability_(settings.networkReachable() ? Reachability::ViaLocalArea : Reachability::NotReachable) {
    if (auto location = settings.location())
        position_ = LocationFix{location->lat, location->lon, 0.0, 5.0f, 0.0};
    permissions_->owner = this;
}

DesktopDevice::~DesktopDevice() {
    permissions_->owner = nullptr;
    // Set before the last reaping, so a failed opener is still logged but the failure handler is
    // not called. Openers still running are not waited for.
    tearingDown_ = true;
    reapOpeners();
}

PermissionState DesktopDevice::permission(const std::string& name) {
    auto it = permissions_->states.find(name);
    if (it != permissions_->states.end()) return it->second;
    PermissionState kept = recalledAnswer(name);
    // Copies a stored answer into the table, so later queries skip the store. NotAsked is not
    // copied, so a store attached later is still consulted.
    if (kept != PermissionState::NotAsked) permissions_->states[name] = kept;
    return kept;
}

void DesktopDevice::requestPermission(const std::string& name) {
    if (permission(name) != PermissionState::NotAsked) return;
    ask(name);
}

void DesktopDevice::askAgain(const std::string& name) {
    if (permission(name) == PermissionState::Granted) return;
    ask(name);
}

bool DesktopDevice::asking(const std::string& name) {
    auto it = permissions_->pending.find(name);
    return it != permissions_->pending.end() && it->second;
}

void DesktopDevice::ask(const std::string& name) {
    if (!prompt_) {
        permissions_->states[name] = PermissionState::Granted;
        keepAnswer(name, PermissionState::Granted);
        return;
    }
    // One prompt at a time for a permission, however often the app asks.
    if (permissions_->pending[name]) return;
    // Marked before the hook runs, because the hook may answer inside the call; marked afterwards,
    // the question would stay pending for good.
    permissions_->pending[name] = true;
    std::weak_ptr<PermissionTable> table = permissions_;
    prompt_(name, [table, name](bool granted) {
        auto live = table.lock();
        if (!live || !live->pending[name]) return;  // device gone, or answered already
        live->pending[name] = false;
        const PermissionState state = granted ? PermissionState::Granted : PermissionState::Denied;
        live->states[name] = state;
        if (live->owner) live->owner->keepAnswer(name, state);
    });
}

void DesktopDevice::startLocation(float, float) {
    if (status_ == LocationStatus::Initializing || status_ == LocationStatus::Running) return;
    if (!position_) {
        status_ = LocationStatus::Failed;
        return;
    }
    status_ = LocationStatus::Initializing;
    // Counts from the latest tick, not from the call itself: after a tick at 10.0 and the default
    // 0.5 s, the first tick at 10.5 or later sets Running.
    startedAt_ = now_;
}

void DesktopDevice::stopLocation() { status_ = LocationStatus::Stopped; }

std::optional<LocationFix> DesktopDevice::currentFix() {
    if (status_ != LocationStatus::Running) return std::nullopt;
    return position_;
}

void DesktopDevice::tick(double now) {
    now_ = now;
    if (status_ == LocationStatus::Initializing && now_ - startedAt_ >= options_.locationStartupSeconds) {
        status_ = LocationStatus::Running;
        // position_ holds a value here, since startLocation() enters Initializing only with one.
        // The constructor left the timestamp at 0, so each start stamps the fix anew.
        position_->timestamp = wallClockSeconds();
    }
    reapOpeners();
}

bool DesktopDevice::launchUrl(const std::string& url) {
    // An argument vector, no shell: nothing in the address is ever interpreted.
    std::string program = options_.opener;
    // argv needs writable character pointers, so the texts are copied into locals that live
    // through the spawn call.
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself, so strerror gets rc and not errno.
    if (rc != 0) {
        Log::warning("openUrl: could not start " + program + ": " + std::strerror(rc));
        return false;
    }
    openers_.push_back({pid, url});
    return true;
}

// The opener is not waited for when it starts; it is collected here once it
// has finished, so no finished child lingers as a zombie. One that gave up
// (no browser, nothing to show the page with) says so by its exit status.
void DesktopDevice::reapOpeners() {
    for (std::size_t i = 0; i < openers_.size();) {
        int status = 0;
        pid_t done = waitpid(openers_[i].pid, &status, WNOHANG);
        // With WNOHANG, 0 means the child is still running.
        if (done == 0) {
            ++i;
            continue;
        }
        // The address is moved out before its entry is erased, as the report below needs it. The
        // index stays put because the next entry slides into this place, and a handler that opens
        // another page from the report may grow the list.
        std::string url = std::move(openers_[i].url);
        openers_.erase(openers_.begin() + static_cast<std::ptrdiff_t>(i));
        // A negative result means waitpid failed and status says nothing, which is why the message
        // looks at status only when done is positive.
        bool failed = done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        if (!failed) continue;
        Log::warning("openUrl: " + options_.opener + " could not open the page (" +
                     (done > 0 && WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : std::string("ended abnormally")) +
                     ")");
        if (!tearingDown_) reportUnopened(url);
    }
}

}  // namespace korva
