#pragma once
#include "Selectable.h"
#include "UiEvent.h"

namespace korva {

enum class Notify { Yes, No };

// An on/off control: a click flips isOn; `graphic` (the check mark) is shown
// only while on. onValueChanged hears every change of the value.
class Toggle : public Cloneable<Toggle, Selectable> {
public:
    UiEvent<bool> onValueChanged;
    Ref<Graphic> graphic;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on, Notify notify = Notify::Yes);
    bool press();

    void onPointerClick(const PointerEvent&) override { press(); }
    void Start() override;
    void remapReferences(const CloneMap& map) override;

private:
    void showGraphic();
    bool isOn_ = false;
};

}  // namespace korva
