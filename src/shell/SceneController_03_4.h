#pragma once
#include <string>

#include "platform/engine/Component.h"

namespace korva {

// Controller of the blog scene "03.4_Heimwerkerblog".
class SceneController_03_4 : public Cloneable<SceneController_03_4> {
public:
    // Opens the blog's start page (the address from the settings, as given).
    void OpenBlog();
    void Close_Heimwerkerblog();

    std::string typeName() const override { return "SceneController_03_4"; }
};

}  // namespace korva
