#pragma once

namespace korva {

class Scene;

// "04.1_Kategorien": the covering chooser on its own screen. Its header goes
// home; a covering chosen here becomes the current one and opens the
// editor with it.
class CategoriesScene {
public:
    static constexpr const char* kName = "04.1_Kategorien";
    static void build(Scene& scene);
};

}  // namespace korva
