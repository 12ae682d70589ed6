/*
 * Collects the graphics under a point by walking the UI tree in drawing order and testing each
 * one's flags, clip and rectangle.
 */
#include "GraphicRaycaster.h"

#include <algorithm>

#include "RectTransform.h"
#include "UiTree.h"

namespace korva {
namespace {
bool insideClip(const std::optional<glm::ivec4>& clip, glm::vec2 p) {
    if (!clip) return true;
    // The clip is x, y, width, height with edges included: 10, 10, 100, 50 accepts x from 10 to
    // 110.
    return p.x >= static_cast<float>(clip->x) && p.y >= static_cast<float>(clip->y) &&
           p.x <= static_cast<float>(clip->x + clip->z) && p.y <= static_cast<float>(clip->y + clip->w);
}
}  // namespace

std::vector<RaycastResult> GraphicRaycaster::raycast(Scene& scene, glm::vec2 point) {
    std::vector<RaycastResult> hits;
    UiTree::forEachGraphic(scene, [&](const VisitedGraphic& v) {
        if (!v.blocksRaycasts || !v.graphic->raycastTarget) return;
        if (!insideClip(v.context.clip, point)) return;
        if (!v.graphic->rectTransform().containsWorldPoint(point)) return;
        hits.push_back({v.graphic, &v.graphic->object(), v.canvas});
    });
    // The walk visits what draws first, so reversing puts the frontmost hit first, which the event
    // system relies on.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

}  // namespace korva
