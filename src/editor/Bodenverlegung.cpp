#include "Bodenverlegung.h"

#include "editor/SceneController_04.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "shell/SettingsProvider.h"

namespace korva {

using Dielenzustand = Dieleneigenschaften::Dielenzustand;

void Bodenverlegung::Start() {
    Dielen = std::make_unique<Dielenliste>(_1, _2, _3, _4o, _4u);
    Dielenfuerdebug = &Dielen->Dielen;
    restoreLayout();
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

void Bodenverlegung::restoreLayout() {
    const auto& s = SettingsProvider::GetInstance();
    for (const auto& saved : s.SPDielen) Dielen->Dielen.emplace_back(saved.Dielenname);
    for (const auto& name : s.SPplatzierteDielen) Dielen->changeDielenzustandeinerDiele(name, Dielenzustand::platziert);
    for (const auto& name : s.SPunsichtbareDielen) Dielen->changeDielenzustandeinerDiele(name, Dielenzustand::unsichtbar);
}

void Bodenverlegung::Update() {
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

void Bodenverlegung::SwitchToBodenbelaege() {
    if (SceneObject* panel = Kategorie_Content.get()) panel->setActive(true);
}

}  // namespace korva
