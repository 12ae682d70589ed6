#pragma once
#include <vector>

#include <glm/glm.hpp>

namespace korva {

class Canvas;
class Graphic;
class Scene;
class SceneObject;

struct RaycastResult {
    Graphic* graphic = nullptr;
    SceneObject* object = nullptr;
    Canvas* canvas = nullptr;
};

// The UI elements under a screen point, front to back: what draws later is in
// front (higher canvas sort order, later siblings, children over parents).
// Only raycast targets are hit; inactive objects, disabled graphics, subtrees
// of a canvas group at alpha 0 or not blocking raycasts, and points outside a
// mask above the element are not.
class GraphicRaycaster {
public:
    static std::vector<RaycastResult> raycast(Scene& scene, glm::vec2 screenPoint);
};

}  // namespace korva
