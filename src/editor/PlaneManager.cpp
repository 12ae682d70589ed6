/*
 * Finds the floor through the AR layer, places the product on it and starts over when tracking
 * stays lost. Automatic hit tests carry the unplaced augmentation along and stamp the frame;
 * LateUpdate turns that stamp into the floor-hit flag and the indicator's visibility. An
 * interactive hit test fixes the product at the anchor. A relocalisation that outlasts its timer
 * sets a flag, and the next Update resets tracking and reloads the scene.
 */
#include "PlaneManager.h"

#include "GroundPlaneUI.h"
#include "GroundPlaneUtilities.h"
#include "ProductPlacement.h"
#include "SceneController_04.h"
#include "TouchHandler.h"
#include "platform/ar/Anchor.h"
#include "platform/ar/ContentPositioning.h"
#include "platform/ar/Engine.h"
#include "platform/ar/PlaneFinder.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/SpriteRenderer.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"

namespace korva {
namespace {

using ar::StatusDetail;
using ar::TrackingStatus;

template <class T>
void switchAll(SceneObject& object, bool on) {
    std::vector<T*> found;
    object.getComponentsInChildren<T>(found, IncludeInactive::Yes);
    for (T* c : found) c->setEnabled(on);
}

}  // namespace

// Limited tracking passes only with an Unknown detail, so Limited with Relocalising is refused, as
// is Tracked with any detail but Normal.
bool PlaneManager::trackedOrLimited(const ar::TrackingState& s) {
    bool tracked = (s.status == TrackingStatus::Tracked || s.status == TrackingStatus::ExtendedTracked) &&
                   s.detail == StatusDetail::Normal;
    bool limited = s.status == TrackingStatus::Limited && s.detail == StatusDetail::Unknown;
    return tracked || limited;
}

// Without an AR layer it returns before any lookup, so the references stay unset and the other
// methods test them before use.
void PlaneManager::Start() {
    ar::Engine* ar = engine().services().ar;
    if (!ar) {
        Log::warning("PlaneManager: kein AR-Layer, der Boden wird nicht gesucht");
        return;
    }
    ar->onInitialised(lifeToken(), [this](ar::InitError e) { OnArEngineStarted(e); });
    ar->onStatusChanged(lifeToken(), [this](const ar::TrackingState& s) { OnTargetStatusChanged(s); });
    if (ar::PlaneFinder* finder = scene().firstActiveComponent<ar::PlaneFinder>()) {
        planeFinder_ = finder;
        contentPositioning_ = finder->object().getComponent<ar::ContentPositioning>();
        finder->hitTestMode = ar::HitTestMode::Automatic;
    }
    productPlacement_ = scene().firstActiveComponent<ProductPlacement>();
    touchHandler_ = scene().firstActiveComponent<TouchHandler>();
    groundPlaneUI_ = scene().firstActiveComponent<GroundPlaneUI>();
    if (SceneObject* augmentation = PlacementAugmentation.get()) {
        mPlacementAnchor = augmentation->getComponentInParent<ar::Anchor>();
        // Hidden until an interactive hit test places the product and switches it on again.
        GroundPlaneUtilities::EnableRendererColliderCanvas(*augmentation, Switch::Off);
    }
}

void PlaneManager::OnArEngineStarted(ar::InitError error) {
    ar::Engine* ar = engine().services().ar;
    if (error != ar::InitError::None) {
        Log::error(std::string("PlaneManager: AR-Engine nicht gestartet: ") + ar::initErrorName(error));
        return;
    }
    Log::info("PlaneManager: AR-Engine gestartet");
    // The tracking check matters only where anchors are supported.
    if (!ar || !ar->anchorsSupported()) return;
    if (ar->deviceTrackingEnabled())
        Log::info("PlaneManager: Geräte-Tracking ist aktiv");
    else
        Log::error("PlaneManager: Die Bodenplatzierung braucht gestartetes Geräte-Tracking");
}

bool PlaneManager::watching() const {
    SceneObject* o = SceneController_04.get();
    auto* controller = o ? o->getComponent<korva::SceneController_04>() : nullptr;
    return controller && controller->aktState == SettingsProvider::State::WATCH;
}

void PlaneManager::HandleAutomaticHitTest(const std::optional<ar::HitTestResult>& result) {
    // Stamped before the checks below, so the floor still counts as hit in this frame when the
    // product is already placed.
    mAutomaticHitTestFrameCount = static_cast<std::int32_t>(engine().clock().frameCount());
    Log::info("HandleAutomaticHitTest() called.");
    ProductPlacement* placement = productPlacement_.get();
    // Once placed, the product no longer follows the automatic hits.
    if (!placement || placement->IsPlaced() || !result) return;
    placement->DetachProductFromAnchor();
    if (SceneObject* augmentation = PlacementAugmentation.get()) augmentation->transform().setPosition(result->position);
}

void PlaneManager::HandleInteractiveHitTest(const std::optional<ar::HitTestResult>& result) {
    if (!result) {
        Log::error("Invalid hit test result!");
        return;
    }
    // Any element takes the tap, not only a button: the open help cards and
    // the panels' backgrounds lie over the floor too.
    if (GroundPlaneUI* ui = groundPlaneUI_.get(); ui && ui->IsPointerOverUi()) return;
    Log::info("HandleInteractiveHitTest() called.");
    ar::ContentPositioning* positioning = contentPositioning_.get();
    if (positioning) positioning->duplicateStage = false;
    // Uses the status from the last change report, so a tap during relocalisation places nothing.
    if (!trackedOrLimited(mCachedStatus)) return;
    ProductPlacement* placement = productPlacement_.get();
    ar::Anchor* anchor = mPlacementAnchor.get();
    // A further tap after placement is ignored until ResetScene resets the placement.
    if (!placement || !anchor || placement->IsPlaced()) return;
    if (positioning) {
        positioning->anchorStage = anchor;
        // The anchor must be set on the hit first, because the product is then placed at the
        // anchor's transform.
        positioning->positionContentAtPlaneAnchor(*result);
    }
    if (SceneObject* augmentation = PlacementAugmentation.get())
        GroundPlaneUtilities::EnableRendererColliderCanvas(*augmentation, Switch::On);
    placement->PlaceProductAtAnchorFacingCamera(anchor->transform());
    if (TouchHandler* touch = touchHandler_.get()) touch->EnableRotation = true;
}

void PlaneManager::OnTargetStatusChanged(const ar::TrackingState& status) {
    mCachedStatus = status;
    Log::info(std::string("PlaneManager.OnTargetStatusChanged(") + ar::statusName(status.status) + ", " +
              ar::detailName(status.detail) + ")");
    if (status.detail == StatusDetail::Relocalising) {
        // Repeated Relocalising reports leave a running timer alone, so the wait counts from the
        // first one. A report with another detail stops it.
        if (!mTimer.running()) mTimer.start(relocalizationMs, [this] { TimerFinished(); });
        return;
    }
    if (mTimer.running()) mTimer.stop();
}

// Does no scene work itself: the callback only sets the atomic flag, and the reset happens in
// Update, in step with the frame.
void PlaneManager::TimerFinished() { mTimerFinished.store(true); }

void PlaneManager::Update() {
    if (!mTimerFinished.load()) return;
    ResetDeviceTracking();
    ResetScene();
    // Cleared after the reset, so one elapsed timer gives one reset.
    mTimerFinished.store(false);
}

void PlaneManager::ResetDeviceTracking() {
    Log::info("ResetDeviceTracking() called.");
    // The anchor is given up before the tracking it belongs to is reset.
    if (ar::Anchor* anchor = mPlacementAnchor.get()) anchor->unconfigure();
    if (ar::Engine* ar = engine().services().ar) ar->resetDeviceTracking();
}

// Brings placement, visibility and touch rotation back to the unplaced state before asking for the
// editor scene again.
void PlaneManager::ResetScene() {
    Log::info("ResetScene() called.");
    ProductPlacement* placement = productPlacement_.get();
    if (placement) placement->Reset();
    if (SceneObject* augmentation = PlacementAugmentation.get())
        GroundPlaneUtilities::EnableRendererColliderCanvas(*augmentation, Switch::Off);
    if (placement) placement->DetachProductFromAnchor();
    if (TouchHandler* touch = touchHandler_.get()) touch->EnableRotation = false;
    engine().loadScene(kEditorScene);
}

bool PlaneManager::SurfaceIndicatorVisibilityConditionsMet() const {
    Input* input = engine().input();
    // Having no input at all counts as no finger.
    bool noFinger = !input || input->touchCount() == 0;
    return trackedOrLimited(mCachedStatus) && GroundPlaneHitReceived && noFinger;
}

void PlaneManager::LateUpdate() {
    // True only if an automatic hit test ran in this very frame: a stamp of 120 holds in frame 120
    // and fails in 121 unless renewed. Both sides use the same cast, so they stay comparable.
    GroundPlaneHitReceived = mAutomaticHitTestFrameCount == static_cast<std::int32_t>(engine().clock().frameCount());
    // Must come before the indicator is set, since its condition reads this flag; a locked patch
    // thus shows no indicator.
    if (watching()) GroundPlaneHitReceived = false;
    SetSurfaceIndicatorVisible(SurfaceIndicatorVisibilityConditionsMet());
}

void PlaneManager::SetSurfaceIndicatorVisible(bool visible) {
    ar::PlaneFinder* finder = planeFinder_.get();
    SceneObject* indicator = finder ? finder->planeIndicator.get() : nullptr;
    if (!indicator) return;
    // Switches the components and leaves the object active; colliders are not touched here.
    switchAll<MeshRenderer>(*indicator, visible);
    switchAll<SpriteRenderer>(*indicator, visible);
    switchAll<Canvas>(*indicator, visible);
}

// The timer's callback holds this component's pointer, so it must not run on after the component
// is gone.
void PlaneManager::OnDestroy() { mTimer.stop(); }

}  // namespace korva
