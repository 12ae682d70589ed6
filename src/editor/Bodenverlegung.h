#pragma once
#include <memory>
#include <string>
#include <vector>

#include "editor/DielenBearbeitung.h"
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
    // The person's taps and fills on Dielen, with their undo steps.
    std::unique_ptr<DielenBearbeitung> Bearbeitung;
    // A Text showing the laid area ("12,4 m²"), kept up to date every frame.
    Ref<SceneObject> Flaeche;
    // Shown while the covering's pictures are incomplete.
    Ref<SceneObject> BilderHinweis;
    // The undo control: greyed out and without effect while there is
    // nothing to take back, so a press that does nothing does not look
    // like a fault.
    Ref<SceneObject> RueckgaengigKnopf;
    // The grid's own cell list (not a copy), for inspection.
    std::vector<Dieleneigenschaften>* Dielenfuerdebug = nullptr;
    std::vector<std::string> Dielenfuerdebug_namen;
    MaterialPtr _1, _2, _3, _4o, _4u;

    void Start() override;
    void Update() override;
    void namenuebertragen();
    void SwitchToBodenbelaege();
    void LateUpdate() override;

    // Lays every cell from a to b as one step, then runs the pass.
    std::size_t fuelle(CellPos a, CellPos b, std::uint64_t frame);
    // Takes back the last tap or fill, then runs the pass.
    void Rueckgaengig();

    // Laid cells (the centre among them) times the cell's floor area at the
    // patch's scale; carpet cells are larger than laminate planks.
    double verlegteFlaeche() const;
    std::size_t verlegteZellen() const;
    // "12,4 m²": one decimal, German comma.
    static std::string flaechenText(double squareMetres);

    std::string typeName() const override { return "Bodenverlegung"; }

private:
    void restoreLayout();
    void showEditParts();
    void afterEdit();

    Ref<SceneObject> plane_;
    std::string shownArea_;
};

}  // namespace korva
