/*
 * Emits a single quad over the element's rectangle, which goes out untextured by this code when no
 * texture is set.
 */
#include "RawImage.h"

#include "RectTransform.h"

namespace korva {

void RawImage::collectQuads(std::vector<OverlayQuad>& out, const DrawContext& context) {
    UiRect r = rectTransform().rect();
    OverlayQuad q = quadFor(r.min, r.max(), context);
    if (texture) {
        q.texture = texture;
        // From origin and size to two corners: (0.25, 0, 0.5, 1) becomes (0.25, 0, 0.75, 1).
        q.uv = glm::vec4(uvRect.x, uvRect.y, uvRect.x + uvRect.z, uvRect.y + uvRect.w);
    }
    out.push_back(std::move(q));
}

}  // namespace korva
