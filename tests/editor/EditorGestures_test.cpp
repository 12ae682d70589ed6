// What a person does in the editor with real touches on the emulated floor:
// pinch, fill by drag, undo, the area, "Neu" and the indicator before placing.
#include "PlacementFixture.h"

#include <cmath>

#include "editor/FlaechenZug.h"
#include "editor/PlankTemplate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace korva::test {
namespace {

using Zustand = Dieleneigenschaften::Dielenzustand;

class EditorGestures : public PlacementFixture {
protected:
    explicit EditorGestures(glm::ivec2 size = {540, 960}) : PlacementFixture(size) {}
    void placed() {
        enterTracked();
        tap({screen().x * 0.5f, screen().y * 0.45f});
        ASSERT_TRUE(placement->IsPlaced());
        frames(2);
        floor = engine.scene().firstActiveComponent<Bodenverlegung>();
        ASSERT_NE(floor, nullptr);
        // Straight above the patch, so every cell near the centre is on screen.
        glm::vec3 at = plane->transform().position();
        emulator.setDevicePose({{at.x, 6.0f, at.z}, 0.0f, -89.0f});
        frames(1);
    }
    // Where a point of the patch (its own metres) shows on the screen.
    glm::vec2 onPatch(float x, float z) {
        glm::vec2 p = screenOf(glm::vec3(plane->transform().localToWorld() * glm::vec4(x, 0.0f, z, 1.0f)));
        EXPECT_TRUE(p.x > 0 && p.y > 0 && p.x < screen().x && p.y < screen().y) << x << ", " << z;
        return p;
    }
    std::map<std::string, Zustand> cells() {
        std::map<std::string, Zustand> out;
        for (const auto& d : floor->Dielen->Dielen) out[d.Dielenname] = d.DielenzustandderDiele;
        return out;
    }
    std::string text(const std::string& name) {
        SceneObject* o = engine.scene().find(name);
        auto* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text() : "(no text " + name + ")";
    }
    void press(const std::string& name) { tap(uiCentre(name)); }

    Bodenverlegung* floor = nullptr;
};

TEST_F(EditorGestures, TwoFingersScaleThePatchWithoutTheSixFingerSwitch) {
    placed();
    EXPECT_TRUE(touch->EnablePinchScaling);
    const glm::vec2 c = centre();
    input.touchDown(0, c - glm::vec2(60, 0));
    input.touchDown(1, c + glm::vec2(60, 0));
    engine.step();
    input.touchMove(0, c - glm::vec2(90, 0));
    input.touchMove(1, c + glm::vec2(90, 0));
    engine.step();
    input.touchUp(0, c - glm::vec2(90, 0));
    input.touchUp(1, c + glm::vec2(90, 0));
    frames(2);
    EXPECT_NEAR(plane->transform().localScale().x, 1.5f, 1e-3f);
}

// In the window the wheel is the pinch: two fingers about the centre.
TEST_F(EditorGestures, TheWindowsWheelSizesThePlacedPatch) {
    placed();
    for (int i = 0; i < 4; ++i) {
        input.mouseWheel(1.0f);
        engine.step();
    }
    frames(30);  // the emulator lifts the two fingers once the wheel rests
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_NEAR(plane->transform().localScale().x, std::pow(1.1f, 3.0f), 0.02f)
        << "the first notch puts the fingers down, each further one spreads them by a tenth";
}

// The finger lands on the empty slot 0_-1 (the press system lays it at
// once) and lifts over row -1, column 1: that tap and the fill are one
// gesture, which one undo takes back whole.
TEST_F(EditorGestures, AFillDragLaysTheRectangleShowsTheAreaAndOneUndoTakesItBack) {
    placed();
    const auto start = cells();
    EXPECT_EQ(text("Flaeche"), "1,1 m²");
    controller->setEdit();
    frames(2);
    EXPECT_TRUE(controller->Rueckgaengig->activeInHierarchy());

    drag(onPatch(-0.5f, 0.2f), onPatch(0.7f, -3.0f), 8);
    auto filled = cells();
    for (const char* name : {"0_-1", "0_1", "-1_-1", "-1_0", "-1_1"}) EXPECT_EQ(filled[name], Zustand::platziert) << name;
    EXPECT_EQ(filled["1_0"], Zustand::unsichtbar) << "outside the rectangle";
    EXPECT_EQ(filled["-2_1"], Zustand::unsichtbar) << "a slot opened around it";
    EXPECT_FALSE(engine.scene().firstActiveComponent<FlaechenZug>()->Vorschau->activeSelf()) << "the preview goes when the finger lifts";
    EXPECT_EQ(text("Flaeche"), Bodenverlegung::flaechenText(6 * 0.386 * 2.7608));
    EXPECT_EQ(text("Flaeche"), "6,4 m²");

    press("Rueckgaengig");
    EXPECT_EQ(cells(), start);
    EXPECT_EQ(text("Flaeche"), "1,1 m²");
}

// While editing the toolbar's own controls go, but the bar stays behind
// the undo control and the tick, so their captions never lie on bare planks;
// the two words stand on one line.
TEST_F(EditorGestures, InEditTheUndoControlAndTheTickSitOnTheBar) {
    placed();
    controller->setEdit();
    frames(2);
    SceneObject* bar = controller->Werkzeugleiste.get();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->activeInHierarchy());
    EXPECT_FALSE(controller->Belag->activeInHierarchy());
    auto barCorners = RectTransform::of(*bar).worldCorners();
    std::vector<float> heights;
    for (const char* caption : {"Rueckgaengig Text", "Hacken Text"}) {
        SceneObject* o = engine.scene().find(caption);
        ASSERT_NE(o, nullptr) << caption;
        ASSERT_TRUE(o->activeInHierarchy()) << caption;
        auto c = RectTransform::of(*o).worldCorners();
        const glm::vec2 middle = glm::vec2(c[0] + c[2]) * 0.5f;
        EXPECT_TRUE(middle.x > barCorners[0].x && middle.x < barCorners[2].x && middle.y > barCorners[0].y &&
                    middle.y < barCorners[2].y)
            << caption << " at " << middle.x << ", " << middle.y;
        heights.push_back(middle.y);
    }
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NEAR(heights[0], heights[1], 1.0f) << "\"Rückgängig\" and \"Fertig\" on different lines";
    controller->endEdit();
    frames(1);
    EXPECT_TRUE(bar->activeInHierarchy());
    EXPECT_TRUE(controller->Belag->activeInHierarchy());
}

// A person taps the word under a tool as often as its picture.
TEST_F(EditorGestures, AToolsCaptionPressesItLikeItsIcon) {
    placed();
    frames(2);
    const std::string area = text("Flaeche");
    tap(uiCentre("Erweitern Text"));
    EXPECT_EQ(controller->aktState, SettingsProvider::State::EDIT) << "a tap on \"Bearbeiten\"";
    tap(uiCentre("Hacken Text"));
    EXPECT_EQ(controller->aktState, SettingsProvider::State::PLACE) << "a tap on \"Fertig\"";
    EXPECT_EQ(text("Flaeche"), area) << "neither tap reached the floor";
}

// Undo with nothing to take back looks switched off, and is: a press that
// does nothing must not look like a fault.
TEST_F(EditorGestures, UndoIsGreyedOutWhileThereIsNothingToTakeBack) {
    placed();
    controller->setEdit();
    frames(2);
    auto* undo = controller->Rueckgaengig->getComponent<Button>();
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->interactable) << "no tap yet";
    tap(onPatch(-0.39f, 0.0f));
    frames(1);
    EXPECT_TRUE(undo->interactable) << "after a plank was laid";
    press("Rueckgaengig");
    frames(1);
    EXPECT_EQ(floor->verlegteZellen(), 1u) << "the plank was taken back";
    EXPECT_FALSE(undo->interactable) << "everything taken back";
    press("Rueckgaengig");
    EXPECT_EQ(floor->verlegteZellen(), 1u);
}

TEST_F(EditorGestures, ShortMovesTapsAndDragsFromTheInterfaceAreNoFill) {
    placed();
    controller->setEdit();
    frames(2);
    const auto start = cells();
    drag(onPatch(-0.39f, 0.0f), onPatch(-0.39f, 0.0f) + glm::vec2(8, 8), 4);
    auto moved = cells();
    EXPECT_EQ(moved["0_-1"], Zustand::platziert) << "a wobbling tap stays a tap";
    EXPECT_EQ(floor->verlegteZellen(), 2u) << "that plank and the centre";
    press("Rueckgaengig");
    EXPECT_EQ(cells(), start);
    drag(uiCentre("Hacken"), onPatch(0.7f, -3.0f), 8);
    EXPECT_EQ(controller->aktState, State::EDIT) << "the tick was not released over itself";
    EXPECT_EQ(cells(), start) << "a drag from the tick lays nothing";
}

TEST_F(EditorGestures, NeuAsksBeforeThrowingAwayALaidFloor) {
    placed();
    controller->ResetEditorScene();
    frames(2);
    lookUp();
    EXPECT_FALSE(placement->IsPlaced()) << "only the centre: a new editor at once, no question";
    placed();
    controller->setEdit();
    frames(1);
    floor->fuelle({1, 0}, {1, 2}, 0);
    controller->endEdit();
    frames(2);
    press("Zurücksetzen");
    ASSERT_TRUE(controller->NeuDialog->activeInHierarchy());
    EXPECT_EQ(text("NeuDialog Text"), "Verlegte Fläche verwerfen?");
    press("Abbrechen");
    EXPECT_FALSE(controller->NeuDialog->activeSelf());
    EXPECT_EQ(cells()["1_2"], Zustand::platziert) << "kept";
    press("Zurücksetzen");
    press("Verwerfen");
    frames(2);
    lookUp();
    EXPECT_FALSE(placement->IsPlaced()) << "a new editor";
    EXPECT_EQ(engine.scene().firstActiveComponent<Bodenverlegung>()->verlegteZellen(), 1u);
}

TEST_F(EditorGestures, TheIndicatorComesBackAfterEditingOrLockingBeforePlacing) {
    enterTracked();
    ASSERT_TRUE(indicatorDrawn());
    controller->setEdit();
    frames(2);
    controller->endEdit();
    frames(2);
    EXPECT_TRUE(controller->indikator()->activeInHierarchy());
    EXPECT_TRUE(indicatorDrawn()) << "after Bearbeiten and Fertig";
    controller->clickSchloss();
    frames(2);
    EXPECT_FALSE(indicatorDrawn()) << "locked";
    controller->clickSchloss();
    frames(2);
    EXPECT_TRUE(indicatorDrawn()) << "after the lock is released";
    tap({screen().x * 0.5f, screen().y * 0.45f});
    frames(2);
    EXPECT_FALSE(controller->indikator()->activeInHierarchy()) << "placed";
}

// The person reads the German hint; the mode word stays beside it.
TEST_F(EditorGestures, AGermanHintForEachStage) {
    auto hint = [&] { return text("Anleitung Text"); };
    auto starts = [&](const std::string& prefix) { return hint().rfind(prefix, 0) == 0; };
    enterEditor();
    frames(2);
    EXPECT_TRUE(starts("Bewegen Sie das Handy langsam")) << hint();
    frames(70);
    EXPECT_TRUE(starts("Tippen Sie auf den Boden")) << hint();
    emulator.setFloorSeen(false);
    frames(2);
    EXPECT_TRUE(starts("Richten Sie das Handy schräg auf den Boden")) << hint();
    emulator.setFloorSeen(true);
    tap({screen().x * 0.5f, screen().y * 0.45f});
    frames(2);
    EXPECT_TRUE(starts("Ziehen Sie die Fläche mit einem Finger")) << hint();
    EXPECT_EQ(text("Instructions"), "PLACE");
    controller->setEdit();
    frames(2);
    EXPECT_TRUE(starts("Tippen Sie auf ein Feld")) << hint();
    controller->endEdit();
    controller->clickSchloss();
    frames(2);
    EXPECT_TRUE(starts("Gesperrt: Gehen Sie um die Fläche herum")) << hint();
    emulator.setTracking({ar::TrackingStatus::Limited, ar::StatusDetail::Relocalising});
    frames(2);
    EXPECT_TRUE(starts("Tracking verloren")) << hint();
    EXPECT_EQ(text("Instructions"), "WATCH");
    controller->oeffneHinweise();
    frames(1);
    EXPECT_FALSE(engine.scene().find("Anleitung") && engine.scene().find("Anleitung")->activeInHierarchy())
        << "steps aside for the help cards";
}

// A phone's screen, held 1.4 m above the floor looking 50 degrees down.
class EditorOnAPhoneScreen : public EditorGestures {
protected:
    EditorOnAPhoneScreen() : EditorGestures({1080, 1920}) {}
};

TEST_F(EditorOnAPhoneScreen, MarkersReadAtViewingDistanceAndTapsTakeTheWholeCell) {
    enterTracked();
    emulator.setDevicePose({{0.0f, 1.4f, 0.0f}, 0.0f, -50.0f});
    frames(1);
    tap(centre());
    ASSERT_TRUE(placement->IsPlaced());
    controller->setEdit();
    frames(2);
    floor = engine.scene().firstActiveComponent<Bodenverlegung>();
    for (const char* name : {"0_1", "0_-1"}) {
        SceneObject* marker = engine.scene().find(name)->child(2);
        ASSERT_TRUE(marker->activeInHierarchy()) << name;
        glm::vec3 middle = marker->transform().position();
        glm::vec3 across = glm::vec3(plane->transform().localToWorld()[0]) * (PlankTemplate::kMarkerSize / 2);
        float pixels = glm::distance(screenOf(middle - across), screenOf(middle + across));
        EXPECT_GE(pixels, 48.0f) << name;
    }
    // Near the edge of 0_1's footprint, far from its marker.
    glm::vec3 edge = glm::vec3(plane->transform().localToWorld() * glm::vec4(0.193f + 0.03f, 0.0f, -1.13f, 1.0f));
    tap(screenOf(edge));
    EXPECT_EQ(floor->Dielen->find("0_1")->DielenzustandderDiele, Zustand::platziert);
}

TEST_F(EditorGestures, OnACarpetEachMarkerAndTapAreaSitsOnItsOwnPiece) {
    SettingsProvider::GetInstance().aktKategorie = "19";
    placed();
    controller->setEdit();
    frames(2);
    // The middle of carpet piece 1_0 (0.995 x 1.072 about its middle) is
    // beyond the laminate marker's reach of the centre piece.
    tap(onPatch(0.0f, 1.072f));
    EXPECT_EQ(floor->Dielen->find("1_0")->DielenzustandderDiele, Zustand::platziert);
    // The laid piece, its marker and the centre plank line up for either
    // covering; the plank rows are rotated with the patch, so the check is
    // in world space along the patch's own axes.
    auto expectMarkerOnItsPiece = [&](float pieceLength, const char* covering) {
        for (const char* name : {"1_0", "x_x"}) {
            Drawn piece = drawn(name);
            glm::vec3 marker = engine.scene().find(name)->child(3)->transform().position();
            // Within the quads' seam fix and the laminate's 4 mm row gap.
            EXPECT_NEAR(glm::distance(glm::vec2(marker.x, marker.z), glm::vec2(piece.middle.x, piece.middle.z)), 0.0f, 0.01f)
                << name << " on " << covering;
        }
        glm::vec3 along = glm::vec3(plane->transform().localToWorld()[2]);
        float step = glm::dot(drawn("1_0").middle - drawn("x_x").middle, glm::normalize(along));
        EXPECT_NEAR(step, pieceLength, 0.005f) << covering;
    };
    expectMarkerOnItsPiece(1.072f, "carpet");
    controller->endEdit();
    SettingsProvider::GetInstance().aktKategorie = "1";
    floor->Changes = true;
    frames(2);
    controller->setEdit();
    frames(2);
    expectMarkerOnItsPiece(2.7608f, "laminate");
}

}  // namespace
}  // namespace korva::test
