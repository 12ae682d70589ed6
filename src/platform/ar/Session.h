#pragma once
#include "platform/engine/Component.h"

namespace korva::ar {

// Sits on the AR camera object and steps the AR engine once a frame, so the
// camera pose and the tracking status are fresh before anything asks.
class Session : public Component {
public:
    void Update() override;
    std::string typeName() const override { return "ArSession"; }
};

}  // namespace korva::ar
