#pragma once
#include <string>

#include "platform/engine/Component.h"

namespace korva {

// Controller of the entry scene: hands over to the start-up check as soon as
// the app has drawn its first frame. The entry scene is shown for exactly one
// frame, because a switch takes effect at the beginning of the next one.
class start : public Cloneable<start> {
public:
    void Start() override;
    std::string typeName() const override { return "start"; }
};

}  // namespace korva
