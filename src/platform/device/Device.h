#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

class Preferences;

enum class PermissionState { NotAsked, Granted, Denied };
enum class Reachability { NotReachable, ViaCarrier, ViaLocalArea };
enum class LocationStatus { Stopped, Initializing, Running, Failed };

// A position as the location service reports it. `timestamp` is in seconds
// since 1970 and never 0 for a real fix, which is how callers tell "no
// position yet" from a position.
struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    float horizontalAccuracy = 0;
    double timestamp = 0;
};

// The phone services the app uses: run-time permissions, network
// reachability, the location service and the system URL opener.
//
// Real desktop build: DesktopDevice (answers from the settings, opens pages
// with xdg-open). Headless runs and tests: ScriptedDevice, whose every answer
// is set through its controls. A phone backend implements the same calls.
//
// Nothing here waits: a permission request or a location start shows its
// outcome in later queries, and the owner calls tick() once a frame.
class Device {
public:
    static constexpr const char* kStoragePermission = "android.permission.WRITE_EXTERNAL_STORAGE";
    static constexpr const char* kLocationPermission = "android.permission.ACCESS_FINE_LOCATION";
    // The location service's own defaults when a caller names none.
    static constexpr float kDefaultAccuracyMeters = 10.0f;
    static constexpr float kDefaultUpdateDistanceMeters = 10.0f;

    virtual ~Device() = default;

    virtual PermissionState permission(const std::string& name) = 0;
    // Asks only while the person has not answered: a refusal stands, so the
    // app never nags at every start.
    virtual void requestPermission(const std::string& name) = 0;
    // Asks even after a refusal, for a person who has just pressed a control
    // that needs the permission; a granted permission is not asked again.
    virtual void askAgain(const std::string& name) = 0;
    // True while a question about the permission is on screen and the
    // person has not answered it yet: what permission() says then is the
    // earlier answer, not their last word.
    virtual bool asking(const std::string& name) { (void)name; return false; }

    // Keeps every answer the person gives in `prefs` (one key a permission,
    // kAnswerKeyPrefix + name, "erlaubt" or "abgelehnt") and reads earlier
    // answers back from there, so a restart neither asks again nor forgets a
    // refusal. Without a store answers last for the run.
    void rememberAnswersIn(Preferences* prefs) { answers_ = prefs; }
    static constexpr const char* kAnswerKeyPrefix = "Berechtigung_";
    static constexpr const char* kAnswerGranted = "erlaubt";
    static constexpr const char* kAnswerDenied = "abgelehnt";

    virtual Reachability reachability() = 0;

    virtual bool locationEnabledByUser() = 0;
    // Has no effect while the service is initialising or running.
    virtual void startLocation(float desiredAccuracyMeters, float updateDistanceMeters) = 0;
    void startLocation() { startLocation(kDefaultAccuracyMeters, kDefaultUpdateDistanceMeters); }
    virtual void stopLocation() = 0;
    virtual LocationStatus locationStatus() = 0;
    // A fix only while the service runs and only once the person has
    // allowed location: while the answer is "no" or still open there is no
    // position to log, send or draw on a map.
    std::optional<LocationFix> lastLocation();
    bool locationAllowed() { return permission(kLocationPermission) == PermissionState::Granted; }

    // Shows an http or https address outside the app and returns at once.
    // Anything else, the empty text included, is refused with one warning
    // line. Opened addresses are recorded in order.
    bool openUrl(const std::string& url);
    const std::vector<std::string>& openedUrls() const { return openedUrls_; }
    // Told about every address that did not open: refused, an opener that
    // could not start, or one that gave up later (no browser). The last may
    // come frames after openUrl returned, from tick().
    using OpenFailure = std::function<void(const std::string& url)>;
    void setOpenFailureHandler(OpenFailure handler) { openFailure_ = std::move(handler); }
    // For a caller that found the address unusable before asking us.
    void reportUnopened(const std::string& url);

    // Advances what runs on its own (location start-up, finished openers).
    // `now` is the engine's time in seconds.
    virtual void tick(double now) { (void)now; }

    static bool isOpenableUrl(std::string_view url);
    // Seconds since 1970, the time scale of LocationFix::timestamp.
    static double wallClockSeconds();

protected:
    // The implementation's own fix, consent aside.
    virtual std::optional<LocationFix> currentFix() = 0;

    // An earlier run's answer for the permission; NotAsked when none is kept.
    PermissionState recalledAnswer(const std::string& name) const;
    void keepAnswer(const std::string& name, PermissionState state);

    // Hands an address that passed the checks to the system; false when that
    // failed (the implementation logs why).
    virtual bool launchUrl(const std::string& url) = 0;

private:
    std::vector<std::string> openedUrls_;
    Preferences* answers_ = nullptr;
    OpenFailure openFailure_;
};

}  // namespace korva
