/*
 * Finds the root canvases, lays them out and walks their objects depth first, handing enabled
 * graphics to a visitor. Alpha, clip rectangle and raycast blocking travel down by value, so a
 * group or mask affects its own object and what lies below it, but not its siblings. Layout has to
 * be up to date before the walk, because mask clips are computed from world corners.
 */
#include "UiTree.h"

#include <algorithm>
#include <cmath>

#include "Canvas.h"
#include "CanvasGroup.h"
#include "RectMask.h"
#include "RectTransform.h"
#include "platform/engine/Scene.h"

namespace korva {
namespace {

// Rectangles are x, y, width, height: {0, 0, 100, 100} and {80, 50, 100, 100} give {80, 50, 20,
// 50}. Disjoint ones give a zero width or height, not a negative one.
glm::ivec4 intersect(const glm::ivec4& a, const glm::ivec4& b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.z, b.x + b.z), y1 = std::min(a.y + a.w, b.y + b.w);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void walk(SceneObject& object, Canvas* canvas, DrawContext context, bool blocks,
          const std::function<void(const VisitedGraphic&)>& visit) {
    if (!object.activeSelf()) return;
    if (auto* group = object.getComponent<CanvasGroup>(); group && group->enabled()) {
        context.alpha *= group->alpha;
        // Once false, this stays false for the whole subtree; a group further down cannot switch
        // it on again.
        blocks = blocks && group->blocksRaycasts && group->alpha > 0.0f;
    }
    if (auto* mask = object.getComponent<RectMask>(); mask && mask->enabled()) {
        glm::ivec4 bounds = UiTree::screenBounds(object);
        context.clip = context.clip ? intersect(*context.clip, bounds) : bounds;
    }
    for (Graphic* g : object.getComponents<Graphic>())
        if (g->enabled()) visit(VisitedGraphic{g, canvas, context, blocks});
    // By index: a visit may not add children, but stay safe if it does.
    for (std::size_t i = 0; i < object.childCount(); ++i) walk(*object.child(i), canvas, context, blocks, visit);
}

}  // namespace

std::vector<Canvas*> UiTree::rootCanvases(Scene& scene) {
    std::vector<Canvas*> roots;
    for (Canvas* c : scene.activeComponents<Canvas>())
        if (c->isRootCanvas()) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
    return roots;
}

void UiTree::layout(Scene& scene, glm::ivec2 screen) {
    for (Canvas* c : rootCanvases(scene)) {
        c->refresh(screen);
        c->rectTransform().layoutSubtree();
    }
}

void UiTree::forEachGraphic(Scene& scene, const std::function<void(const VisitedGraphic&)>& visit) {
    for (Canvas* c : rootCanvases(scene)) walk(c->object(), c, DrawContext{}, true, visit);
}

glm::ivec4 UiTree::screenBounds(const SceneObject& object) {
    auto* rt = object.getComponent<RectTransform>();
    if (!rt) return {0, 0, 0, 0};
    auto corners = rt->worldCorners();
    glm::vec2 lo(corners[0]), hi(corners[0]);
    for (auto& c : corners) {
        lo = glm::min(lo, glm::vec2(c));
        hi = glm::max(hi, glm::vec2(c));
    }
    // Rounds outward to keep partly covered pixels: 10.2 to 19.5 becomes 10 to 20, a width of 10.
    int x0 = static_cast<int>(std::floor(lo.x)), y0 = static_cast<int>(std::floor(lo.y));
    int x1 = static_cast<int>(std::ceil(hi.x)), y1 = static_cast<int>(std::ceil(hi.y));
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace korva
