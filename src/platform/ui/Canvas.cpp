/*
 * Fits the root canvas to the screen by setting its scale, centre and size together; canvases
 * under an enabled canvas are left alone.
 */
#include "Canvas.h"

#include <algorithm>

#include "RectTransform.h"
#include "platform/engine/Engine.h"

namespace korva {

float Canvas::scaleFor(glm::ivec2 screen) {
    // A screen without area gives 1, which also keeps the division in refresh() away from zero.
    if (screen.x <= 0 || screen.y <= 0) return 1.0f;
    return std::min(static_cast<float>(screen.x) / kReferenceResolution.x,
                    static_cast<float>(screen.y) / kReferenceResolution.y);
}

RectTransform& Canvas::rectTransform() const { return RectTransform::of(object()); }

bool Canvas::isRootCanvas() const {
    // A disabled canvas further up does not count, so the one below it acts as root.
    for (SceneObject* p = object().parent(); p; p = p->parent())
        if (auto* c = p->getComponent<Canvas>(); c && c->enabled()) return false;
    return true;
}

void Canvas::Awake() {
    if (Engine::hasCurrent()) refresh(Engine::current().screenSize());
}

void Canvas::refresh(glm::ivec2 screen) {
    if (!isRootCanvas()) return;
    scale_ = scaleFor(screen);
    glm::vec2 pixels(screen);
    RectTransform& rt = rectTransform();
    // Put the transform in place first, so the size change below settles the
    // children against the final placement.
    rt.setLocalScale(glm::vec3(scale_, scale_, 1.0f));
    rt.setAnchors(glm::vec2(0.5f));
    rt.setPivot(glm::vec2(0.5f));
    rt.setLocalPosition(glm::vec3(pixels * 0.5f, 0.0f));
    // A 540 x 1200 screen has ratios 0.5 and 0.625, so the scale is 0.5 and the size 1080 x 2400
    // units.
    rt.setSizeDelta(pixels / scale_);
}

}  // namespace korva
