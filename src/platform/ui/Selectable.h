#pragma once
#include <glm/glm.hpp>

#include "Graphic.h"
#include "PointerHandler.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace korva {

// Base of the controls: the interactable flag, pressed and hover state, and
// the tint of the target graphic for each state (a multiplier on the
// graphic's own colour).
class Selectable : public Component, public PointerHandler {
public:
    struct Tints {
        glm::vec4 normal{1.0f};
        glm::vec4 highlighted{0.96f, 0.96f, 0.96f, 1.0f};
        glm::vec4 pressed{0.78f, 0.78f, 0.78f, 1.0f};
        glm::vec4 disabled{0.78f, 0.78f, 0.78f, 0.5f};
    };

    bool interactable = true;
    Tints tints;
    // The graphic tinted by state; the first Graphic of the object when unset.
    Ref<Graphic> targetGraphic;

    // Interactable itself and not switched off by a canvas group above it.
    bool isInteractable() const;
    bool isPressed() const { return pressed_; }
    bool isHovered() const { return hovered_; }

    bool wantsPress() const override { return true; }
    void onPointerDown(const PointerEvent&) override;
    void onPointerUp(const PointerEvent&) override;
    void onPointerEnter(const PointerEvent&) override;
    void onPointerExit(const PointerEvent&) override;

    void Start() override { updateTint(); }
    void LateUpdate() override { updateTint(); }
    void remapReferences(const CloneMap& map) override { map.remap(targetGraphic); }

protected:
    void updateTint();

private:
    Graphic* graphic();
    bool pressed_ = false;
    bool hovered_ = false;
};

}  // namespace korva
