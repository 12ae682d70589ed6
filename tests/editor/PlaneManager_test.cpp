/*
 * Checks how taps, drags, tracking changes and editor visits act on the floor patch, with the
 * plane manager, placement, controller and touch handler working together in a running scene. A
 * test usually brings the emulator to a tracked state, sends touches at screen points, steps
 * frames and compares the patch with floor points computed separately from the camera ray.
 * Tracking changes reach the plane manager inside setTracking, while drawing and touches need a
 * step. A phone variant swaps the tracker, and the relocalisation tests shorten the timeout and
 * wait in real time.
 */
#include "PlacementFixture.h"

#include "platform/physics/BoxCollider.h"

namespace korva::test {
namespace {

using ar::StatusDetail;
using ar::TrackingStatus;

class PlaneManagerTest : public PlacementFixture {
protected:
    // Follows the camera ray to the plane y = 0. An origin 1.5 high with a direction falling 0.5
    // per unit gives 1.5 / 0.5 = 3 units along the ray. The ray must not be level, and must point
    // down to meet the floor ahead of the camera.
    glm::vec3 floorPointAt(glm::vec2 screenPoint) {
        Ray ray = emulator.cameraObject()->getComponent<Camera>()->screenPointToRay(screenPoint, engine.screenSize());
        return ray.at(-ray.origin.y / ray.direction.y);
    }
    // A floor point on the screen well away from the patch and the controls.
    glm::vec2 freeFloor() const { return {screen().x * 0.25f, screen().y * 0.45f}; }
};

TEST_F(PlaneManagerTest, ATapBeforeTheFloorIsFoundDoesNothingTheNextGoodTapPlacesFacingTheUser) {
    enterEditor();
    tap(centre());
    EXPECT_FALSE(placement->IsPlaced()) << "still initialising";
    // The same number of frames enterTracked waits, so from here on only the missing floor can
    // refuse the tap.
    frames(70);
    emulator.setFloorSeen(false);
    tap(centre());
    EXPECT_FALSE(placement->IsPlaced()) << "tracked, but no floor in view";
    EXPECT_EQ(controller->aktState, State::DEFAULT);

    emulator.setFloorSeen(true);
    glm::vec2 at = freeFloor();
    glm::vec3 expected = floorPointAt(at);
    tap(at);
    ASSERT_TRUE(placement->IsPlaced());
    EXPECT_EQ(plane->parent(), manager->placementAnchor() ? &manager->placementAnchor()->object() : nullptr);
    EXPECT_NEAR(glm::distance(plane->transform().position(), expected), 0.0f, 0.01f);
    // Facing the user: the patch's forward points at the camera, level.
    glm::vec3 toCamera = emulator.cameraObject()->transform().position() - plane->transform().position();
    // The height difference is dropped because the patch turns only about the vertical and stays
    // level on the floor.
    toCamera.y = 0;
    glm::vec3 forward = plane->transform().forward();
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
    // A dot product above 0.9999 allows less than about 0.8 degrees between the two directions.
    EXPECT_GT(glm::dot(glm::normalize(toCamera), forward), 0.9999f);
    EXPECT_EQ(controller->aktState, State::PLACE);
    // Counted over the whole test, so the two refused taps must not have logged it either.
    EXPECT_EQ(count("HIER KLICK"), 1);
    EXPECT_TRUE(touch->EnableRotation);
}

// One tracking state and whether a tap on free floor may place the patch in it.
struct StatusCase {
    TrackingStatus status;
    StatusDetail detail;
    bool places;
};

// Status and detail count as a pair: Unknown passes with Limited but not with Tracked, and Normal
// is not enough with Detected.
TEST_F(PlaneManagerTest, OnlyTrackedNormalOrLimitedUnknownLetsATapPlace) {
    const StatusCase cases[] = {
        {TrackingStatus::Tracked, StatusDetail::Normal, true},
        {TrackingStatus::ExtendedTracked, StatusDetail::Normal, true},
        {TrackingStatus::Limited, StatusDetail::Unknown, true},
        {TrackingStatus::Limited, StatusDetail::Relocalising, false},
        {TrackingStatus::Limited, StatusDetail::ExcessiveMotion, false},
        {TrackingStatus::Tracked, StatusDetail::Unknown, false},
        {TrackingStatus::Detected, StatusDetail::Normal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ar::statusName(c.status)) + ", " + ar::detailName(c.detail));
        // The emulator outlives the rounds and still holds the last case's state, while
        // enterTracked insists on Tracked and Normal. Loading the editor again also gives each
        // case an unplaced patch.
        emulator.setTracking({TrackingStatus::Tracked, StatusDetail::Normal});
        enterTracked();
        emulator.setTracking({c.status, c.detail});
        tap(freeFloor());
        EXPECT_EQ(placement->IsPlaced(), c.places);
    }
}

// Controls and the panels' own backgrounds alike: the open help cards lie
// over the floor, and a tap that reads them must not put the patch down.
TEST_F(PlaneManagerTest, TapsOnButtonsOrOpenCardsNeverPlace) {
    struct Case {
        const char* element;
        bool openHelp;
    };
    for (const Case& c : {Case{"Screenshot", false}, Case{"Sperren", false}, Case{"Hinweise Text", true},
                          Case{"HinweiseAllgemein Titel", true}}) {
        SCOPED_TRACE(c.element);
        enterTracked();
        if (c.openHelp) {
            controller->oeffneHinweise();
            frames(1);
        }
        tap(uiCentre(c.element));
        EXPECT_FALSE(placement->IsPlaced());
        // An unplaced patch alone could also mean a hit test that found nothing. The missing log
        // line shows that the tap was stopped before the hit test was reached.
        EXPECT_FALSE(logged("HandleInteractiveHitTest() called.")) << "the placement never took the tap";
        // Without this, a line from one round could fail the check of the next.
        Log::clear();
    }
    // The same place with the cards closed is floor, and places.
    enterTracked();
    controller->oeffneHinweise();
    frames(1);
    // The position is taken while the card is open and used after it has closed, so the card is
    // the only difference between the refused tap and this one.
    const glm::vec2 onCard = uiCentre("Hinweise Text");
    controller->schließeHinweise();
    frames(1);
    tap(onCard);
    EXPECT_TRUE(placement->IsPlaced());
}

// Position and rotation are compared exactly, without a tolerance, so even a slight shift or turn
// from the second tap fails.
TEST_F(PlaneManagerTest, ASecondTapLeavesThePatchWhereItIs) {
    enterTracked();
    tap(freeFloor());
    ASSERT_TRUE(placement->IsPlaced());
    glm::vec3 placed = plane->transform().position();
    glm::quat turned = plane->transform().rotation();
    tap({screen().x * 0.7f, screen().y * 0.3f});
    EXPECT_EQ(plane->transform().position(), placed);
    EXPECT_EQ(plane->transform().rotation(), turned);
}

// The lock is separate from placement: a tap still puts the patch down while locked, but the state
// stays WATCH and drags do nothing. Releasing the lock after placement leads to PLACE, not back to
// DEFAULT.
TEST_F(PlaneManagerTest, LockingBeforePlacingKeepsWatchHidesTheIndicatorAndStopsDragsUntilReleased) {
    enterTracked();
    EXPECT_TRUE(indicatorDrawn());
    controller->clickSchloss();
    frames(1);
    EXPECT_EQ(controller->aktState, State::WATCH);
    EXPECT_FALSE(indicatorDrawn());

    tap(freeFloor());
    ASSERT_TRUE(placement->IsPlaced());
    frames(2);
    EXPECT_EQ(controller->aktState, State::WATCH) << "placing does not unlock";
    EXPECT_FALSE(indicatorDrawn());
    glm::vec3 placed = plane->transform().position();
    glm::vec2 to{screen().x * 0.6f, screen().y * 0.35f};
    drag(screenOf(placed) + glm::vec2(-60, 0), to);
    EXPECT_EQ(plane->transform().position(), placed);

    controller->clickSchloss();
    EXPECT_EQ(controller->aktState, State::PLACE);
    // The finger starts beside the tapped point on purpose. The patch must shift by the finger's
    // path over the floor, not jump to the finger.
    glm::vec2 from = freeFloor() + glm::vec2(-40, 30);
    drag(from, to);
    EXPECT_NEAR(glm::distance(plane->transform().position(), placed + floorPointAt(to) - floorPointAt(from)), 0.0f,
                0.02f);
}

// Covers three limits of a drag: leaving the floor, taking hold again after that, and plank
// editing, which switches dragging off.
TEST_F(PlaneManagerTest, DragsMoveThePatchOnlyWhileTheRayFirstHitsTheFloor) {
    enterTracked();
    tap(freeFloor());
    ASSERT_TRUE(placement->IsPlaced());
    glm::vec3 start = plane->transform().position();
    // Up to the back wall: the last points miss the floor, the patch stays
    // at the last floor point it was dragged over.
    glm::vec2 wall{screen().x * 0.5f, screen().y * 0.98f};
    drag(freeFloor() + glm::vec2(0, 20), wall, 20);
    glm::vec3 afterWall = plane->transform().position();
    EXPECT_NE(afterWall, start);
    EXPECT_NEAR(afterWall.y, 0.0f, 1e-4f);
    // The floor's limit is a two-dimensional point whose y is compared with world z. The small
    // allowance covers rounding at the edge.
    EXPECT_LT(afterWall.z, ar::EmulatorRoom::kFloorMax.y + 1e-3f);

    glm::vec2 to{screen().x * 0.3f, screen().y * 0.3f};
    // The finger comes down at the old spot although the patch has moved on, so the expected
    // position is again the patch's start plus the finger's path.
    drag(freeFloor(), to);
    EXPECT_NEAR(glm::distance(plane->transform().position(), afterWall + floorPointAt(to) - floorPointAt(freeFloor())),
                0.0f, 0.02f)
        << "the patch moves as far as the finger, keeping where it was taken";
    EXPECT_EQ(plane->parent(), &manager->placementAnchor()->object()) << "dragging keeps the anchor";

    controller->setEdit();
    // Read after setEdit, so the comparison covers the drag alone.
    glm::vec3 editing = plane->transform().position();
    drag(freeFloor(), {screen().x * 0.7f, screen().y * 0.4f});
    EXPECT_EQ(plane->transform().position(), editing) << "no drags while editing planks";
}

// A person taps where the floor should go: the centre plank lies centred
// under the finger, for laminate and for a carpet's larger piece.
TEST_F(PlaneManagerTest, TheCentrePlankLiesCentredUnderTheTap) {
    for (const char* kategorie : {"1", "19"}) {
        // Set before the editor loads, so the scene is built with this category. The fixture
        // resets the settings around the test, so the last value does not leak into others.
        SettingsProvider::GetInstance().aktKategorie = kategorie;
        enterTracked();
        const glm::vec2 at{screen().x * 0.4f, screen().y * 0.4f};
        tap(at);
        ASSERT_TRUE(placement->IsPlaced()) << kategorie;
        // The laid cells are measured only after two more frames, once the scene has taken in the
        // placement.
        frames(2);
        Drawn centrePlank = drawn("x_x");
        // Checked twice: on the screen within 2 pixels, as the user sees it, and below on the
        // floor within 0.01.
        EXPECT_NEAR(glm::distance(screenOf(centrePlank.middle), at), 0.0f, 2.0f) << kategorie;
        EXPECT_NEAR(glm::distance(centrePlank.middle, floorPointAt(at)), 0.0f, 0.01f) << kategorie;
        // The move and turn rings circle that plank.
        for (const Ref<SceneObject>* ring : {&placement->TranslationIndicator, &placement->RotationIndicator}) {
            ASSERT_NE(ring->get(), nullptr);
            glm::vec3 p = ring->get()->transform().position();
            // Only x and z are compared, so a ring may lie at another height than the plank.
            EXPECT_NEAR(glm::distance(glm::vec2(p.x, p.z), glm::vec2(centrePlank.middle.x, centrePlank.middle.z)), 0.0f,
                        0.01f)
                << ring->get()->name() << " on " << kategorie;
        }
        engine.loadScene("03_Home");
        engine.step();
    }
}

// Distances are taken between world positions, so a scale left on a shared parent would show: at
// half size the 0.386 would shrink to 0.193. Both directions are checked on each axis, which also
// catches an offset centre cell.
TEST_F(PlaneManagerTest, AfterPlacementNeighbouringCellsStandAtTrueSize) {
    enterTracked();
    tap(freeFloor());
    ASSERT_TRUE(placement->IsPlaced());
    frames(2);
    auto world = [&](const char* name) {
        SceneObject* o = engine.scene().find(name);
        EXPECT_NE(o, nullptr) << name;
        return o ? o->transform().position() : glm::vec3(0.0f);
    };
    EXPECT_NEAR(glm::distance(world("0_1"), world("x_x")), 0.386f, 1e-4f);
    EXPECT_NEAR(glm::distance(world("0_-1"), world("x_x")), 0.386f, 1e-4f);
    EXPECT_NEAR(glm::distance(world("1_0"), world("x_x")), 2.7608f, 1e-4f);
    EXPECT_NEAR(glm::distance(world("-1_0"), world("x_x")), 2.7608f, 1e-4f);
}

// The finger takes hold of the patch where it lands on it: every frame of
// the drag the patch has moved exactly as far as the finger over the floor.
TEST_F(PlaneManagerTest, ADragThatStartsOnThePatchMovesItWithTheFingerFrameByFrame) {
    enterTracked();
    tap(freeFloor());
    ASSERT_TRUE(placement->IsPlaced());
    frames(2);
    const glm::vec3 start = plane->transform().position();
    // On the centre plank, which lies under the finger.
    const glm::vec2 from = screenOf(plane->transform().position());
    const glm::vec2 to = from + glm::vec2(120.0f, -90.0f);
    // The floor point under the finger at touch-down. Each expected position is the patch's start
    // plus the finger's present floor point minus this one.
    const glm::vec3 grip = floorPointAt(from);
    input.touchDown(0, from);
    engine.step();
    for (int i = 1; i <= 8; ++i) {
        // At step 4 of 8 the finger has gone (60, -45) of the full (120, -90).
        glm::vec2 at = glm::mix(from, to, static_cast<float>(i) / 8.0f);
        input.touchMove(0, at);
        engine.step();
        // Checked inside the loop, since a patch that lags and catches up at the end would pass a
        // check made only after the drag.
        EXPECT_NEAR(glm::distance(plane->transform().position(), start + floorPointAt(at) - grip), 0.0f, 0.01f)
            << "step " << i;
    }
    input.touchUp(0, to);
    frames(2);
}

TEST_F(PlaneManagerTest, ADragThatStartsOnThePanelsOrTheToolbarNeverMovesThePatch) {
    enterTracked();
    tap(freeFloor());
    ASSERT_TRUE(placement->IsPlaced());
    frames(2);
    const glm::vec3 placed = plane->transform().position();
    // Between two toolbar controls, on the bar's own background.
    SceneObject* bar = engine.scene().find("Werkzeugleiste");
    ASSERT_NE(bar, nullptr);
    // Halfway between two controls, so the touch lands on the bar itself and not on a button.
    glm::vec2 onBar = (uiCentre("Belag") + uiCentre("Erweitern")) * 0.5f;
    // The finger leaves the bar and ends over open floor, yet the patch must stay: where the touch
    // began decides for the whole drag.
    drag(onBar, freeFloor() + glm::vec2(0, 200));
    EXPECT_EQ(plane->transform().position(), placed) << "from the toolbar's background";

    controller->openFavoriten();
    frames(1);
    drag(freeFloor(), freeFloor() + glm::vec2(80, 200));
    EXPECT_EQ(plane->transform().position(), placed) << "on the favourites panel";
    controller->closeFavoriten();
    frames(1);
    // Repeats the blocked drag with the panel closed. Without this counterpart the check above
    // would also pass if this drag could never move the patch.
    drag(freeFloor(), freeFloor() + glm::vec2(80, 200));
    EXPECT_NE(plane->transform().position(), placed) << "the same drag on the floor moves it";
}

// Each condition is taken away in turn and, apart from the last, given back, so a hidden indicator
// can be traced to that one cause.
TEST_F(PlaneManagerTest, TheSurfaceIndicatorShowsOnlyInFramesWithAFloorHitGoodTrackingAndNoFinger) {
    enterEditor();
    frames(2);
    EXPECT_FALSE(indicatorDrawn()) << "initialising";
    frames(70);
    EXPECT_TRUE(indicatorDrawn());
    emulator.setFloorSeen(false);
    // A single step on purpose: two would also pass with an indicator that lags one frame behind
    // the floor.
    engine.step();
    EXPECT_FALSE(indicatorDrawn()) << "hidden in the very frame the floor is lost";
    emulator.setFloorSeen(true);
    engine.step();
    EXPECT_TRUE(indicatorDrawn());
    input.touchDown(0, freeFloor() + glm::vec2(0, 400));
    engine.step();
    EXPECT_FALSE(indicatorDrawn()) << "a finger on the screen";
    input.touchUp(0, freeFloor() + glm::vec2(0, 400));
    frames(2);
    EXPECT_TRUE(indicatorDrawn());
    emulator.setTracking({TrackingStatus::Limited, StatusDetail::Relocalising});
    engine.step();
    EXPECT_FALSE(indicatorDrawn());
}

// Until a tap places it, the patch stays at the origin; only the augmentation moves, to the floor
// point under the screen's centre.
TEST_F(PlaneManagerTest, BeforePlacingTheAugmentationFollowsTheFloorAndThePatchWaitsAtTheOrigin) {
    enterTracked();
    SceneObject* augmentation = manager->PlacementAugmentation.get();
    ASSERT_NE(augmentation, nullptr);
    glm::vec3 centreHit = floorPointAt(centre());
    EXPECT_NEAR(glm::distance(augmentation->transform().position(), centreHit), 0.0f, 1e-3f);
    EXPECT_EQ(plane->transform().position(), glm::vec3(0.0f));
    // The anchor draws nothing of its own: the patch leaves it with every
    // drag, and a mark left behind would show on the floor and in photos.
    auto drawnBelowStage = [&] {
        std::vector<MeshRenderer*> drawn;
        augmentation->parent()->getComponentsInChildren<MeshRenderer>(drawn, IncludeInactive::Yes);
        // Walks up from each enabled renderer and skips those that belong to the patch. After
        // placement the patch hangs below the anchor, and its planks would otherwise be counted as
        // the anchor's own drawing.
        return std::count_if(drawn.begin(), drawn.end(), [&](MeshRenderer* r) {
            for (SceneObject* o = &r->object(); o; o = o->parent())
                if (o == plane) return false;
            return r->enabled();
        });
    };
    EXPECT_EQ(drawnBelowStage(), 0);
    tap(freeFloor());
    ASSERT_TRUE(placement->IsPlaced());
    // Counted again after a drag, when patch and anchor no longer share a position and a mark at
    // the anchor would lie exposed.
    drag(freeFloor(), freeFloor() + glm::vec2(60, -80));
    EXPECT_EQ(drawnBelowStage(), 0);
}

// The AR engine lives as long as the app; the plane manager comes and goes
// with every editor visit. With tracking steady between visits no status
// change ever sweeps the list, so only the subscription itself may.
TEST_F(PlaneManagerTest, EditorVisitsLeaveNoListenersBehindInTheArEngine) {
    enterTracked();
    // Taken with one editor open. Each later visit must return to this number; a listener left
    // behind on each visit would make it 3 after the first and 27 after the last.
    const std::size_t held = emulator.heldListenerCount();
    EXPECT_EQ(held, 2u) << "one status and one start listener";
    for (int visit = 0; visit < 25; ++visit) {
        engine.loadScene("03_Home");
        engine.step();
        // The short entry is enough here: the emulator kept tracking while the home scene was
        // open, so there is no start-up to wait for.
        enterEditor();
        frames(3);
        ASSERT_EQ(emulator.trackingState(), (ar::TrackingState{TrackingStatus::Tracked, StatusDetail::Normal}));
        ASSERT_EQ(emulator.heldListenerCount(), held) << "after visit " << visit + 1;
    }
    // The first entry plus 25 repeats makes 26. A higher count would mean that a manager heard the
    // state twice or that an old one was still listening.
    EXPECT_EQ(count("PlaneManager.OnTargetStatusChanged(TRACKED, NORMAL)"), 26) << "each visit heard the state once";
}

// A tracker like a phone's: the same emulator, but not reported as one.
class PhoneLikeTracker : public ar::Emulator {
public:
    bool isEmulator() const override { return false; }
};

// Runs the scene on `phone`. The inherited `emulator` member still exists but is not the engine's
// tracker here, so helpers that read it, such as enterTracked and floorPointAt, do not describe
// this scene.
class PlaneManagerPhoneTest : public PlaneManagerTest {
protected:
    ar::Engine* arEngine() override { return &phone; }
    PhoneLikeTracker phone;
};

TEST_F(PlaneManagerTest, InTheEmulatorThePatchIsAtTrueSizeAndDragsNeedTheEmulatorFloor) {
    enterEditor();
    EXPECT_EQ(placement->floorName(), "Emulator Ground Plane");
    // Only one floor may exist: a second one at the same height would compete for the drag rays.
    EXPECT_EQ(engine.scene().find("Floor"), nullptr) << "the emulator brings its own floor";
    EXPECT_EQ(placement->ProductSize, 1.0f);
    EXPECT_EQ(plane->transform().localScale(), glm::vec3(1.0f));
}

TEST_F(PlaneManagerPhoneTest, OnAPhoneThePatchIsAtProductSizeAndAFloorIsMadeForDrags) {
    // Loads the scene directly and finds the two objects itself, as it needs none of the other
    // components.
    ASSERT_TRUE(engine.loadScene(EditorScene::kName));
    engine.step();
    auto* p = engine.scene().firstActiveComponent<ProductPlacement>();
    SceneObject* patch = engine.scene().findWithTag("DefaultPlane");
    ASSERT_TRUE(p && patch);
    EXPECT_EQ(p->floorName(), "Floor");
    SceneObject* floor = engine.scene().find("Floor");
    ASSERT_NE(floor, nullptr);
    auto* collider = floor->getComponent<BoxCollider>();
    ASSERT_NE(collider, nullptr);
    // A collider without thickness at y = 0 puts the drag surface at the height on which the patch
    // stands.
    EXPECT_EQ(collider->size, glm::vec3(100.0f, 0.0f, 100.0f));
    EXPECT_EQ(floor->transform().position(), glm::vec3(0.0f));
    EXPECT_EQ(patch->transform().localScale(), glm::vec3(1.0f)) << "the scene's true size, as in the emulator";
}

// The timer's own tests use real milliseconds, with a short timeout so
// they stay quick; every wait is bounded.
class RelocalisationTest : public PlaneManagerTest {
protected:
    static constexpr int kTimeoutMs = 300;
    void SetUp() override {
        PlaneManagerTest::SetUp();
        enterTracked();
        // Set while tracking is still normal, before any timer has started, so the first
        // relocalisation already uses the short time.
        manager->relocalizationMs = kTimeoutMs;
        tap(freeFloor());
        ASSERT_TRUE(placement->IsPlaced());
    }
    static void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Steps frames until the reset shows in the log, at most `limitMs`.
    bool resetWithin(int limitMs) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < until) {
            engine.step();
            if (logged("ResetScene() called.")) return true;
            sleepMs(5);
        }
        return false;
    }
};

TEST_F(RelocalisationTest, NormalTrackingBeforeTheTimeoutStopsTheTimerAndALaterRelocalisationCountsAnew) {
    emulator.setTracking({TrackingStatus::Limited, StatusDetail::Relocalising});
    // Checked without a frame in between: the status change starts the timer directly, and the way
    // back to normal stops it just as directly.
    EXPECT_TRUE(manager->timerRunning());
    EXPECT_TRUE(logged("PlaneManager.OnTargetStatusChanged(LIMITED, RELOCALISING)"));
    // 270 of the 300 ms pass here and another 150 after tracking recovers. At 420 ms in all, a
    // timer that had not stopped would have expired.
    sleepMs(kTimeoutMs * 9 / 10);
    emulator.setTracking({TrackingStatus::Tracked, StatusDetail::Normal});
    EXPECT_FALSE(manager->timerRunning());
    sleepMs(kTimeoutMs / 2);
    // Gives an expiry that is waiting for a frame the chance to show before the log is checked.
    frames(2);
    EXPECT_FALSE(logged("ResetScene() called."));

    // Read before the timer starts, so the measured time cannot come out shorter than the timer's
    // own. Had the earlier 270 ms been kept, the reset would come after about 30 ms.
    auto started = std::chrono::steady_clock::now();
    emulator.setTracking({TrackingStatus::Limited, StatusDetail::Relocalising});
    ASSERT_TRUE(resetWithin(kTimeoutMs * 10));
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs)) << "the full time counts from the new start";
}

// The wait is the shortened timeout of 300 ms, whatever the name says; the limit of 3000 ms only
// bounds a failing run.
TEST_F(RelocalisationTest, TenSecondsOfRelocalisingResetTrackingAndRestartTheEditorWithAFreshPatch) {
    // A Ref turns false once its object is destroyed, which shows that the scene was really
    // rebuilt. The plain manager pointer could not tell.
    Ref<PlaneManager> old(manager);
    ar::Anchor* anchor = manager->placementAnchor();
    ASSERT_TRUE(anchor->isAnchored());
    emulator.setTracking({TrackingStatus::Limited, StatusDetail::Relocalising});
    ASSERT_TRUE(resetWithin(kTimeoutMs * 10));
    EXPECT_TRUE(logged("ResetDeviceTracking() called."));
    EXPECT_EQ(emulator.anchorCount(), 0u) << "the anchor was released";
    // Looked at before the next step, while the tracker has just been reset and has not started up
    // again.
    EXPECT_EQ(emulator.trackingState(), (ar::TrackingState{TrackingStatus::NoPose, StatusDetail::Initialising}));
    engine.step();
    EXPECT_FALSE(old) << "the editor scene was built anew";
    // The fixture's pointers still refer to the destroyed scene, so they are fetched again before
    // the checks on the new one.
    lookUp();
    EXPECT_FALSE(placement->IsPlaced());
    EXPECT_EQ(controller->aktState, State::DEFAULT);
    EXPECT_FALSE(touch->EnableRotation);
    EXPECT_EQ(plane->parent(), nullptr);
    EXPECT_EQ(count("ResetScene() called."), 1) << "one expiry, one reset";
}

TEST_F(RelocalisationTest, LeavingTheEditorStopsTheTimerSoNoResetFollows) {
    emulator.setTracking({TrackingStatus::Limited, StatusDetail::Relocalising});
    ASSERT_TRUE(manager->timerRunning());
    engine.loadScene("03_Home");
    engine.step();
    ASSERT_EQ(engine.sceneName(), "03_Home");
    // Waits 600 ms, twice the timeout, then steps frames in the home scene, so a timer that
    // outlived its manager would have both the time and the frames to cause a reset.
    sleepMs(kTimeoutMs * 2);
    frames(3);
    EXPECT_EQ(engine.sceneName(), "03_Home");
    EXPECT_FALSE(logged("ResetScene() called."));
}

}  // namespace
}  // namespace korva::test
