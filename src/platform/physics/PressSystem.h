#pragma once
#include "platform/engine/Engine.h"

namespace korva {

// Turns touches that began this frame into OnMouseDown calls on the object
// whose collider the main camera's ray through the touch hits first. The
// mouse reaches it as touch 0 (the window maps the left button to a finger),
// so there is no separate mouse path. Add it after the Input system, so the
// touches of this frame are already applied.
class PressSystem : public EngineSystem {
public:
    void beforeUpdate(Engine& engine) override;
};

}  // namespace korva
