#pragma once
#include "Selectable.h"
#include "UiEvent.h"

namespace korva {

// Runs its click listeners, in the order added, when pressed and released
// over it (without a long drag) while interactable.
class Button : public Cloneable<Button, Selectable> {
public:
    UiEvent<> onClick;

    // The click as the user would make it: ignored when the button is not
    // active, not enabled or not interactable. Returns whether it ran.
    bool press();
    void onPointerClick(const PointerEvent&) override { press(); }
};

}  // namespace korva
