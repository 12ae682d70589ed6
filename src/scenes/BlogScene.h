#pragma once

namespace korva {

class Scene;

// "03.4_Heimwerkerblog": a short word about the DIY blog and the button that
// opens it in the device's browser.
class BlogScene {
public:
    static constexpr const char* kName = "03.4_Heimwerkerblog";
    static void build(Scene& scene);
};

}  // namespace korva
