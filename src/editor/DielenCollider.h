#pragma once
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"

namespace korva {

class Bodenverlegung;
class Dielenliste;

// Tap handler of one plank cell: it sits on a direct child of the cell
// object (the cell's frame, which carries the collider), so the parent's name
// is the cell name. A tap on an empty slot lays a plank and opens empty slots
// around it; a tap on a laid plank takes it away and prunes the slots that no
// longer touch a plank or the centre.
class DielenCollider : public Cloneable<DielenCollider> {
public:
    void OnMouseDown() override;
    bool IsPointerOverUIObject() const;
    void ClickPlus();
    void ClickMinus(const std::string& name);
    bool CheckNeightboursdonothingelse(const std::string& a, const std::string& b) const;
    void CheckNeightbours(const std::string& name);
    bool checkNeightbousOfNeightbours(const std::string& name) const;
    void CreateDiele(const std::string& name);
    void CreateDielenAfterChange(const std::string& name);
    void DielenAusgabe();

    // Whether a screen point (pixels, origin bottom left) lies on a user
    // interface element. The user-interface layer installs its ray caster
    // here; while none is installed no point is over the interface.
    using UiHitTest = std::function<bool(glm::vec2)>;
    static void setUiHitTest(UiHitTest test);

    std::string typeName() const override { return "DielenCollider"; }

private:
    Bodenverlegung* driver() const;
    Dielenliste* grid() const;
    bool editing() const;
    std::string cellName() const;
    void cloneLooseDiele(const std::string& name);
};

}  // namespace korva
