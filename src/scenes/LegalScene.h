#pragma once

namespace korva {

class Scene;

// "03.3_Rechtliches": the privacy policy and the terms, each opened in the
// device's browser, and the way back home.
class LegalScene {
public:
    static constexpr const char* kName = "03.3_Rechtliches";
    static void build(Scene& scene);
};

}  // namespace korva
