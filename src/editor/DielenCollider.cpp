/*
 * Turns a press on a plank's collider into one tap on the grid. OnMouseDown() checks the UI and
 * the mode, hands the parent object's name to the driver's Bearbeitung and runs the pass for the
 * changed cells. Driver and grid are looked up in the scene at each call, so no pointer to them is
 * kept. ClickPlus(), ClickMinus() and CheckNeightbours() change the cell list directly and add no
 * undo step.
 */
#include "DielenCollider.h"

#include <unordered_set>
#include <vector>

#include "editor/Bodenverlegung.h"
#include "editor/Dielenliste.h"
#include "editor/SceneController_04.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"

namespace korva {
namespace {

using Dielenzustand = Dieleneigenschaften::Dielenzustand;

// One test shared by all colliders, made on first use so that it can be set at any point of
// start-up. Until then it is empty and no press counts as over the UI.
DielenCollider::UiHitTest& uiHitTest() {
    static DielenCollider::UiHitTest test;
    return test;
}

bool touchesCentre(CellPos pos) {
    for (const auto& n : Dieleneigenschaften::neighbourNames(pos))
        if (n && *n == "0_0") return true;
    return false;
}

bool anyNeighbourIn(CellPos pos, const std::unordered_set<std::string>& names) {
    for (const auto& n : Dieleneigenschaften::neighbourNames(pos))
        if (n && names.count(*n)) return true;
    return false;
}

}  // namespace

void DielenCollider::setUiHitTest(UiHitTest test) { uiHitTest() = std::move(test); }

Bodenverlegung* DielenCollider::driver() const {
    SceneObject* controller = scene().find("04_SceneController");
    return controller ? controller->getComponent<Bodenverlegung>() : nullptr;
}

// Null without a driver, and also while the driver's Start() has not yet built the grid.
Dielenliste* DielenCollider::grid() const {
    Bodenverlegung* d = driver();
    return d ? d->Dielen.get() : nullptr;
}

bool DielenCollider::editing() const {
    SceneObject* controller = scene().find("04_SceneController");
    auto* sc = controller ? controller->getComponent<SceneController_04>() : nullptr;
    return sc && sc->aktState == SettingsProvider::State::EDIT;
}

// The collider sits on a part of the plank, so the cell's name is that of the parent object.
std::string DielenCollider::cellName() const {
    SceneObject* cell = object().parent();
    return cell ? cell->name() : std::string();
}

bool DielenCollider::IsPointerOverUIObject() const {
    const auto& test = uiHitTest();
    if (!test) return false;
    glm::vec2 pointer{0.0f};
    // A touch takes precedence over the mouse. Without an input object the test is asked about the
    // point 0, 0.
    if (Input* input = engine().input()) pointer = input->touchCount() > 0 ? input->getTouch(0).position : input->mousePosition();
    return test(pointer);
}

void DielenCollider::OnMouseDown() {
    if (IsPointerOverUIObject()) return;
    // The collider is on only in EDIT, but the mode decides, not the
    // collider: a script or test may call this directly.
    if (!editing()) return;
    Bodenverlegung* d = driver();
    Dielenliste* g = grid();
    // A grid can only come from a driver, so once this check has passed d is not null either.
    if (!g) {
        Log::warning("OnMouseDown(string): kein Dielenraster");
        return;
    }
    // One undo step a tap; a name the grid does not hold (the centre)
    // changes nothing but still gets its pass.
    if (d->Bearbeitung) d->Bearbeitung->tippe(cellName(), engine().clock().frameCount());
    Log::info("OnMouseDown(string)");
    if (d->Bearbeitung) {
        g->UpdateDielen(d->Bearbeitung->geaendert());
        if (d->Dielenfuerdebug_namen.size() != g->Dielen.size()) d->namenuebertragen();
    } else {
        // Without a recorder there is no list of changed cells, so the full pass runs and the
        // names are copied whole.
        g->UpdateDielen();
        d->namenuebertragen();
    }
}

// Adds the missing neighbours of this cell as empty slots. Only the list grows: no pass runs here,
// so drawing them is left to the next one.
void DielenCollider::ClickPlus() {
    Dielenliste* g = grid();
    auto pos = Dieleneigenschaften::parseCellName(cellName());
    if (!g || !pos) return;
    for (const auto& n : Dieleneigenschaften::neighbourNames(*pos)) {
        if (!n || *n == "0_0" || g->beinhaltetDiele(*n)) continue;
        g->Dielen.emplace_back(*n, Dielenzustand::unsichtbar);
    }
}

void DielenCollider::ClickMinus(const std::string& name) {
    Dielenliste* g = grid();
    if (!g) return;
    std::unordered_set<std::string> planks;
    for (const auto& d : g->Dielen)
        if (d.DielenzustandderDiele == Dielenzustand::platziert) planks.insert(d.Dielenname);

    // The names are gathered first and removed after the loop, because removing a cell while
    // walking the same list would upset the iteration.
    std::vector<std::string> loose;
    for (const auto& d : g->Dielen) {
        if (d.DielenzustandderDiele != Dielenzustand::unsichtbar) continue;
        auto pos = Dieleneigenschaften::parseCellName(d.Dielenname);
        if (!pos || touchesCentre(*pos) || anyNeighbourIn(*pos, planks)) continue;
        loose.push_back(d.Dielenname);
    }
    g->entferneDielen(loose);

    auto tapped = Dieleneigenschaften::parseCellName(name);
    if (!tapped || touchesCentre(*tapped)) return;
    // Built after the removal above, so slots that just went no longer count. Unlike the first
    // test this one accepts slots as well as planks: the tapped cell goes only when no cell at all
    // is left beside it.
    std::unordered_set<std::string> remaining;
    for (const auto& d : g->Dielen) remaining.insert(d.Dielenname);
    if (!anyNeighbourIn(*tapped, remaining)) g->entferneDiele(name);
}

// Compares names alone; neither cell has to be in the grid. A first name that does not parse gives
// false.
bool DielenCollider::CheckNeightboursdonothingelse(const std::string& a, const std::string& b) const {
    auto pos = Dieleneigenschaften::parseCellName(a);
    if (!pos) return false;
    for (const auto& n : Dieleneigenschaften::neighbourNames(*pos))
        if (n && *n == b) return true;
    return false;
}

void DielenCollider::CheckNeightbours(const std::string& name) {
    Dielenliste* g = grid();
    auto pos = Dieleneigenschaften::parseCellName(name);
    if (!g || !pos) return;
    for (const auto& n : Dieleneigenschaften::neighbourNames(*pos)) {
        if (!n || *n == "0_0") continue;
        Dieleneigenschaften* cell = g->find(*n);
        if (!cell || cell->DielenzustandderDiele == Dielenzustand::platziert) continue;
        // The cell pointer leads into the list and is not used again once its entry is removed.
        // The object is found by name in the scene, and one pass after the loop serves all the
        // removals.
        g->entferneDiele(*n);
        if (SceneObject* o = scene().find(*n)) o->destroy();
    }
    g->UpdateDielen();
    Log::info("CheckNeightbours(string)");
}

bool DielenCollider::checkNeightbousOfNeightbours(const std::string&) const { return true; }

void DielenCollider::CreateDiele(const std::string& name) {
    if (scene().find(name)) return;
    cloneLooseDiele(name);
    Log::info("CreateDiele(string)");
}

// Leaves out the lookup CreateDiele() begins with, so it clones even when an object of that name
// is already there.
void DielenCollider::CreateDielenAfterChange(const std::string& name) {
    cloneLooseDiele(name);
    Log::info("CreateDielenAfterChange(string)");
}

// A clone the grid does not know; tagged "Dielen", so no pass moves it.
void DielenCollider::cloneLooseDiele(const std::string& name) {
    Scene& s = scene();
    SceneObject* original = s.findWithTag("DefaultDiele");
    SceneObject* plane = s.findWithTag("DefaultPlane");
    auto pos = Dieleneigenschaften::parseCellName(name);
    if (!original || !plane || !pos) {
        Log::warning("Diele '" + name + "' nicht angelegt");
        return;
    }
    SceneObject* clone = s.instantiate(*original);
    clone->setName(name);
    clone->setParent(plane, KeepWorld::No);
    // Local to the plane, which is why the parent is set first. Column 2 and row -1 give x = 2 *
    // kMadeStepX and z = -kMadeStepZ, with no rotation and scale 1.
    clone->transform().setLocal({static_cast<float>(pos->col) * Dieleneigenschaften::kMadeStepX, 0.0f,
                                 static_cast<float>(pos->row) * Dieleneigenschaften::kMadeStepZ},
                                glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f));
    // showEditParts() goes by the tag "DefaultDiele" and so passes this clone by as well.
    clone->setTag("Dielen");
    if (Dielenliste* g = grid()) g->UpdateDielen();
}

void DielenCollider::DielenAusgabe() {
    Dielenliste* g = grid();
    if (!g) return;
    for (const auto& d : g->Dielen) Log::warning(d.Dielenname);
}

}  // namespace korva
