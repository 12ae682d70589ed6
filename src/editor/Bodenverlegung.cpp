/*
 * Drives the plank grid from the component's frame calls. Start() builds the grid, restores the
 * saved cells and adds the slots around the centre; Update() runs a full pass when Changes is
 * raised, while fuelle() and Rueckgaengig() run one at once for the cells their step touched.
 * LateUpdate() keeps the area text and the picture notice in line with the grid.
 */
#include "Bodenverlegung.h"

#include "editor/SceneController_04.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cstdio>
#include "shell/SettingsProvider.h"

namespace korva {

using Dielenzustand = Dieleneigenschaften::Dielenzustand;

void Bodenverlegung::Start() {
    Dielen = std::make_unique<Dielenliste>(_1, _2, _3, _4o, _4u);
    // Keeps a reference to the grid and a pointer to the name list, so the grid is made first and
    // must not be replaced while this object lives.
    Bearbeitung = std::make_unique<DielenBearbeitung>(*Dielen, &Dielenfuerdebug_namen);
    plane_ = scene().findWithTag("DefaultPlane");
    Dielenfuerdebug = &Dielen->Dielen;
    restoreLayout();
    // Counted before the four slots around the centre are added, so that zero means nothing was
    // saved. A restored layout gets no pass here and waits for the next one.
    std::size_t restored = Dielen->Dielen.size();
    for (const char* name : {"1_0", "0_1", "0_-1", "-1_0"}) Dielen->Dielen.emplace_back(name);
    for (const char* name : {"1_0", "0_1", "0_-1", "-1_0"})
        Dielen->changeDielenzustandeinerDiele(name, Dielenzustand::unsichtbar);
    if (restored == 0) {
        Log::info("Start()");
        Dielen->UpdateDielen();
    }
    namenuebertragen();
}

// Cells first, then their states, because the two state lists carry only names. A name found in
// both ends as unsichtbar, which is set last.
void Bodenverlegung::restoreLayout() {
    const auto& s = SettingsProvider::GetInstance();
    for (const auto& saved : s.SPDielen) Dielen->Dielen.emplace_back(saved.Dielenname);
    for (const auto& name : s.SPplatzierteDielen) Dielen->changeDielenzustandeinerDiele(name, Dielenzustand::platziert);
    for (const auto& name : s.SPunsichtbareDielen) Dielen->changeDielenzustandeinerDiele(name, Dielenzustand::unsichtbar);
}

void Bodenverlegung::Update() {
    // Before the controls' late step, which tints them by this.
    if (SceneObject* undo = RueckgaengigKnopf.get()) {
        const bool canUndo = Bearbeitung && Bearbeitung->schritte() > 0;
        if (auto* button = undo->getComponent<Button>()) button->interactable = canUndo;
        // The tint reaches only the button's face; the icon and its word fade too.
        if (auto* group = undo->getComponent<CanvasGroup>()) group->alpha = canUndo ? 1.0f : 0.35f;
    }
    // Returns without clearing Changes, so a request raised before Start() has made the grid is
    // kept and served by the first Update() after it.
    if (!Changes || !Dielen) return;
    Log::info("Update()");
    showEditParts();
    Dielen->UpdateDielen();
    Changes = false;
}

void Bodenverlegung::showEditParts() {
    auto* controller = object().getComponent<SceneController_04>();
    if (!controller) Log::warning("Bodenverlegung: kein SceneController_04, Bearbeitung bleibt aus");
    bool editing = controller && controller->aktState == SettingsProvider::State::EDIT;
    for (SceneObject* diele : scene().findAllWithTag("DefaultDiele")) {
        for (std::size_t i = 1; i <= 3; ++i)
            if (SceneObject* part = diele->child(i)) part->setActive(editing);
        // The frame stays where the pass finds it; only its tap collider
        // follows the mode, since outside EDIT it would catch the ray of a
        // drag meant for the floor.
        if (SceneObject* frame = diele->child(4))
            if (auto* collider = frame->getComponent<Collider>()) collider->setEnabled(editing);
    }
}

void Bodenverlegung::namenuebertragen() {
    std::vector<std::string> names;
    if (Dielenfuerdebug) {
        names.reserve(Dielenfuerdebug->size());
        for (const auto& d : *Dielenfuerdebug) names.push_back(d.Dielenname);
    }
    Dielenfuerdebug_namen = std::move(names);
}

void Bodenverlegung::afterEdit() {
    // Hands over just the names the last step gathered. They must be read before another tap, fill
    // or undo, each of which clears them first.
    Dielen->UpdateDielen(Bearbeitung->geaendert());
    // The edit kept the names in step; only a list changed from elsewhere
    // is copied again.
    if (Dielenfuerdebug_namen.size() != Dielen->Dielen.size()) namenuebertragen();
}

std::size_t Bodenverlegung::fuelle(CellPos a, CellPos b, std::uint64_t frame) {
    if (!Bearbeitung) return 0;
    std::size_t laid = Bearbeitung->fuelle(a, b, frame);
    Log::info("fuelle(" + Dieleneigenschaften::cellName(a) + ", " + Dieleneigenschaften::cellName(b) + "): " +
              std::to_string(laid) + " Dielen");
    afterEdit();
    return laid;
}

void Bodenverlegung::Rueckgaengig() {
    if (!Bearbeitung || !Bearbeitung->rueckgaengig()) {
        Log::info("Rueckgaengig(): nichts mehr zurückzunehmen");
        return;
    }
    Log::info("Rueckgaengig()");
    afterEdit();
}

std::size_t Bodenverlegung::verlegteZellen() const {
    if (!Dielen) return 0;
    return 1 + Dielen->verlegt();  // the centre plank is always laid
}

double Bodenverlegung::verlegteFlaeche() const {
    const bool carpet = Dielenliste::isCarpet(SettingsProvider::GetInstance().aktKategorie);
    const double cell = carpet ? static_cast<double>(Dielenliste::kCarpetStepX) * Dielenliste::kCarpetStepZ
                               : static_cast<double>(Dielenliste::kLaminateStepX) * Dielenliste::kLaminateStepZ;
    double scale = 1.0;
    if (SceneObject* plane = plane_.get()) scale = plane->transform().localScale().x;
    // The scale counts twice because it stretches both floor directions: at scale 2 each cell
    // covers four times its area. Only localScale().x is read, so the figure holds for a plane
    // scaled alike in x and z; without a plane the scale stays 1.
    return static_cast<double>(verlegteZellen()) * cell * scale * scale;
}

std::string Bodenverlegung::flaechenText(double squareMetres) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", squareMetres);
    std::string text = buffer;
    std::replace(text.begin(), text.end(), '.', ',');
    return text + " m²";
}

void Bodenverlegung::LateUpdate() {
    if (SceneObject* note = BilderHinweis.get(); note && Dielen && note->activeSelf() != Dielen->bilderFehlen)
        note->setActive(Dielen->bilderFehlen);
    SceneObject* label = Flaeche.get();
    auto* text = label ? label->getComponent<Text>() : nullptr;
    if (!text) return;
    std::string area = flaechenText(verlegteFlaeche());
    // Compares the rounded text, not the number: going from 12.41 to 12.44 leaves "12,4 m²" and
    // the label untouched. A missing label returns earlier, before shownArea_ is set, so one that
    // turns up later still gets its text.
    if (area == shownArea_) return;
    shownArea_ = area;
    text->setText(area);
}

void Bodenverlegung::SwitchToBodenbelaege() {
    if (SceneObject* panel = Kategorie_Content.get()) panel->setActive(true);
}

}  // namespace korva
