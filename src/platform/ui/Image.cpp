/*
 * Emits one quad for the element, shrunk to the sprite's shape on request and mapped to the
 * sprite's part of its texture.
 */
#include "Image.h"

#include "RectTransform.h"

namespace korva {

void Image::collectQuads(std::vector<OverlayQuad>& out, const DrawContext& context) {
    UiRect r = rectTransform().rect();
    glm::vec2 lo = r.min, hi = r.max();
    const Texture* tex = sprite ? sprite->texture.get() : nullptr;
    // The size checks keep the two divisions below away from zero.
    if (tex && preserveAspect && sprite->rect.z > 0 && sprite->rect.w > 0 && r.size.x > 0 && r.size.y > 0) {
        float aspect = sprite->rect.z / sprite->rect.w;
        glm::vec2 fit = r.size;
        // A square sprite in a 200 x 100 rectangle has aspect 1 against 2, so the width shrinks to
        // 100 and the height stays.
        if (r.size.x / r.size.y > aspect)
            fit.x = r.size.y * aspect;
        else
            fit.y = r.size.x / aspect;
        lo = r.center() - fit * 0.5f;
        hi = lo + fit;
    }
    OverlayQuad q = quadFor(lo, hi, context);
    if (tex && tex->width() > 0 && tex->height() > 0) {
        q.texture = sprite->texture;
        glm::vec2 ts(tex->width(), tex->height());
        // Pixel edges become fractions of the texture, as left, low, right and high.
        q.uv = glm::vec4(sprite->rect.x / ts.x, sprite->rect.y / ts.y, (sprite->rect.x + sprite->rect.z) / ts.x,
                         (sprite->rect.y + sprite->rect.w) / ts.y);
    }
    out.push_back(std::move(q));
}

}  // namespace korva
