#pragma once

namespace korva {

class Scene;

// "00_Start", the first scene of the app: the app's name on the warm ground
// for one frame, and the `start` controller that hands over to the start-up
// check.
class EntryScene {
public:
    static constexpr const char* kName = "00_Start";
    static void build(Scene& scene);
};

}  // namespace korva
