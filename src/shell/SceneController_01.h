#pragma once
#include <string>

#include "platform/engine/Component.h"

namespace korva {

// A scene controller without behaviour: its start and per-frame steps do
// nothing. Kept because scenes may carry it.
class SceneController_01 : public Cloneable<SceneController_01> {
public:
    std::string typeName() const override { return "SceneController_01"; }
};

}  // namespace korva
