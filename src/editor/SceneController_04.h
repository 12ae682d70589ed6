#pragma once
#include "platform/engine/Component.h"
#include "shell/SettingsProvider.h"

namespace korva {

// The editor scene controller on "04_SceneController". Only the mode is
// declared so far, because the floor layer driver and the plank taps read it;
// the buttons, favourites star and hints belong here as well.
class SceneController_04 : public Component {
public:
    SettingsProvider::State aktState = SettingsProvider::State::DEFAULT;

    std::string typeName() const override { return "SceneController_04"; }
};

}  // namespace korva
