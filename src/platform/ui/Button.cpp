/*
 * Sends pointer clicks and clicks made from code through the same check.
 */
#include "Button.h"

namespace korva {

bool Button::press() {
    if (!isActiveAndEnabled() || !isInteractable()) return false;
    onClick.invoke();
    return true;
}

}  // namespace korva
