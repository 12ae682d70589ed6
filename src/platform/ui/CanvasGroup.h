#pragma once
#include "platform/engine/Component.h"

namespace korva {

// Fades and gates a whole UI subtree: its alpha multiplies every graphic
// below it; at alpha 0, or with blocksRaycasts off, nothing below it is hit;
// with interactable off, no control below it reacts.
class CanvasGroup : public Cloneable<CanvasGroup> {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

}  // namespace korva
