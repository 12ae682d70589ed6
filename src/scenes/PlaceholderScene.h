#pragma once

namespace korva {

class Scene;

// "03.2_NichtImplementiert": the friendly page behind the menu entries that
// have no function yet, with two ways back to the home menu.
class PlaceholderScene {
public:
    static constexpr const char* kName = "03.2_NichtImplementiert";
    static constexpr const char* kMessage = "Diese Funktion ist bald verfügbar";
    // The general navigation handler's name, so scripts press it as anywhere.
    static constexpr const char* kHomeHandler = "goToHome";
    static void build(Scene& scene);
};

}  // namespace korva
