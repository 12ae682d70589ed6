/*
 * Stores the on/off value and mirrors it in the graphic's enabled state, which is updated before
 * onValueChanged fires.
 */
#include "Toggle.h"

namespace korva {

void Toggle::setIsOn(bool on, Notify notify) {
    // An unchanged value ends here, so a listener setting it again starts no loop.
    if (on == isOn_) return;
    isOn_ = on;
    showGraphic();
    if (notify == Notify::Yes) onValueChanged.invoke(isOn_);
}

bool Toggle::press() {
    if (!isActiveAndEnabled() || !isInteractable()) return false;
    setIsOn(!isOn_);
    return true;
}

void Toggle::showGraphic() {
    if (Graphic* g = graphic.get()) g->setEnabled(isOn_);
}

void Toggle::Start() {
    Selectable::Start();
    showGraphic();
}

void Toggle::remapReferences(const CloneMap& map) {
    Selectable::remapReferences(map);
    map.remap(graphic);
}

}  // namespace korva
