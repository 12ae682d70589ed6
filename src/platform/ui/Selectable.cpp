/*
 * Pointer events set the pressed and hovered flags, and updateTint() turns them, together with the
 * interactable state, into one tint on the target graphic. It also runs each LateUpdate, which
 * picks up changes no event reports, such as a canvas group above being switched.
 */
#include "Selectable.h"

#include "CanvasGroup.h"
#include "platform/engine/SceneObject.h"

namespace korva {

bool Selectable::isInteractable() const {
    if (!interactable) return false;
    // Starts at the object itself, so a group on the control counts too; disabled groups are
    // ignored.
    for (const SceneObject* o = &object(); o; o = o->parent())
        if (auto* g = o->getComponent<CanvasGroup>(); g && g->enabled() && !g->interactable) return false;
    return true;
}

Graphic* Selectable::graphic() {
    if (!targetGraphic) targetGraphic.reset(object().getComponent<Graphic>());
    return targetGraphic.get();
}

void Selectable::updateTint() {
    Graphic* g = graphic();
    if (!g) return;
    // Disabled beats pressed, and pressed beats hovered.
    if (!isInteractable())
        g->stateTint = tints.disabled;
    else if (pressed_)
        g->stateTint = tints.pressed;
    else if (hovered_)
        g->stateTint = tints.highlighted;
    else
        g->stateTint = tints.normal;
}

void Selectable::onPointerDown(const PointerEvent&) {
    pressed_ = true;
    updateTint();
}
void Selectable::onPointerUp(const PointerEvent&) {
    pressed_ = false;
    updateTint();
}
void Selectable::onPointerEnter(const PointerEvent&) {
    hovered_ = true;
    updateTint();
}
void Selectable::onPointerExit(const PointerEvent&) {
    hovered_ = false;
    updateTint();
}

}  // namespace korva
