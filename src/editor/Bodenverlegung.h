#pragma once
#include <memory>
#include <string>
#include <vector>

#include "editor/Dielenliste.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/gfx/Material.h"

namespace korva {

// Owns the plank grid of the editor scene. Whoever changes what the planks
// depend on (mode, covering, first placement) only raises Changes; the next
// frame shows or hides the edit parts for the mode and runs one full pass,
// however many requests came in.
class Bodenverlegung : public Component {
public:
    bool Changes = false;
    Ref<SceneObject> Kategorie_Content;
    std::unique_ptr<Dielenliste> Dielen;
    // The grid's own cell list (not a copy), for inspection.
    std::vector<Dieleneigenschaften>* Dielenfuerdebug = nullptr;
    std::vector<std::string> Dielenfuerdebug_namen;
    MaterialPtr _1, _2, _3, _4o, _4u;

    void Start() override;
    void Update() override;
    void namenuebertragen();
    void SwitchToBodenbelaege();

    std::string typeName() const override { return "Bodenverlegung"; }

private:
    void restoreLayout();
    void showEditParts();
};

}  // namespace korva
