#pragma once
#include <atomic>
#include <cstdint>
#include <optional>

#include "PlaneMode.h"
#include "platform/ar/HitTestResult.h"
#include "platform/ar/TrackingStatus.h"
#include "platform/device/OneShotTimer.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace korva {

class SceneObject;
class ProductPlacement;
class TouchHandler;
class GroundPlaneUI;
namespace ar {
class Anchor;
class ContentPositioning;
class PlaneFinder;
enum class InitError;
}  // namespace ar

// Reacts to the AR engine: follows the floor before the patch is placed,
// places it on the first good tap, shows the surface indicator only while
// the floor is hit in this frame with good tracking, no finger down and the
// patch not locked, and starts the editor anew after 10 s of relocalising.
//
// The relocalisation timer runs on a worker thread; its handler only sets
// mTimerFinished, which the next frame consumes. The timer is stopped (and
// its thread joined) when the component goes, so no handler outlives it.
class PlaneManager : public Component {
public:
    static constexpr int RELOCALIZATION_TIMER = 10000;  // ms
    static constexpr const char* kEditorScene = "04_EditorScene";

    Ref<SceneObject> PlacementAugmentation;
    Ref<SceneObject> SceneController_04;  // "04_SceneController"
    PlaneMode CurrentPlaneMode = PlaneMode::PLACEMENT;
    bool GroundPlaneHitReceived = false;
    // How long relocalising may last; only tests shorten it.
    int relocalizationMs = RELOCALIZATION_TIMER;

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

    void HandleAutomaticHitTest(const std::optional<ar::HitTestResult>& result);
    void HandleInteractiveHitTest(const std::optional<ar::HitTestResult>& result);
    void ResetScene();
    void ResetDeviceTracking();
    void OnTargetStatusChanged(const ar::TrackingState& status);
    void TimerFinished();

    bool SurfaceIndicatorVisibilityConditionsMet() const;
    static bool trackedOrLimited(const ar::TrackingState& status);
    const ar::TrackingState& cachedStatus() const { return mCachedStatus; }
    bool timerRunning() const { return mTimer.running(); }
    ar::Anchor* placementAnchor() const { return mPlacementAnchor.get(); }

    std::string typeName() const override { return "PlaneManager"; }

private:
    void OnArEngineStarted(ar::InitError error);
    void SetSurfaceIndicatorVisible(bool visible);
    bool watching() const;

    Ref<ar::PlaneFinder> planeFinder_;
    Ref<ar::ContentPositioning> contentPositioning_;
    Ref<ProductPlacement> productPlacement_;
    Ref<TouchHandler> touchHandler_;
    Ref<GroundPlaneUI> groundPlaneUI_;
    Ref<ar::Anchor> mPlacementAnchor;
    OneShotTimer mTimer;
    std::atomic<bool> mTimerFinished{false};
    std::int32_t mAutomaticHitTestFrameCount = -1;
    ar::TrackingState mCachedStatus{ar::TrackingStatus::NoPose, ar::StatusDetail::NotObserved};
};

}  // namespace korva
