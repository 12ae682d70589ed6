#pragma once
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "Graphic.h"

namespace korva {

class Canvas;
class Scene;

// One graphic as the tree walk meets it.
struct VisitedGraphic {
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;
    DrawContext context;
    bool blocksRaycasts = true;  // false below a group that lets pointers through or is invisible
};

// Walks the UI of a scene in draw order: root canvases by sort order (ties in
// the order they were made), inside each the hierarchy parent first, then the
// children in sibling order. Inactive objects and their subtrees are skipped,
// and so are disabled graphics.
class UiTree {
public:
    static std::vector<Canvas*> rootCanvases(Scene& scene);
    // Sizes every root canvas for the screen and brings layouts up to date.
    static void layout(Scene& scene, glm::ivec2 screen);
    static void forEachGraphic(Scene& scene, const std::function<void(const VisitedGraphic&)>& visit);
    // Screen-aligned bounds (x, y, w, h) of an element's rectangle in pixels.
    static glm::ivec4 screenBounds(const SceneObject& object);
};

}  // namespace korva
