#pragma once

namespace korva {

class Scene;

// "02_LoadData": the catalogue loader with the bar "ScalePoint", the text
// "LoadingText" and the loader's own picture frame, which shows each category
// picture as it arrives.
class LoadDataScene {
public:
    static constexpr const char* kName = "02_LoadData";

    static void build(Scene& scene);
};

}  // namespace korva
