/*
 * Draws a string as one textured quad per non-empty line, from two caches. layout_ holds the
 * broken lines for one box size, and textures_ holds their rendered images for one pixel size.
 * Setters that affect the lines drop both, and collectQuads() rebuilds what is missing. Alignment
 * is applied only while placing quads, so changing it needs no rebuild.
 */
#include "Text.h"

#include <cmath>

#include "Assets.h"
#include "GlyphCache.h"
#include "RectTransform.h"
#include "platform/engine/Engine.h"

namespace korva {

// Copies the settings but not the caches, so the copy lays out and renders for its own rectangle
// and scale.
Text::Text(const Text& other)
    : Cloneable<Text, Graphic>(other),
      text_(other.text_),
      font_(other.font_),
      fontSize_(other.fontSize_),
      alignment_(other.alignment_),
      wrap_(other.wrap_),
      bestFitMin_(other.bestFitMin_) {}

void Text::invalidate() {
    layout_.reset();
    textures_.clear();
}

void Text::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    invalidate();
}
void Text::setFont(FontPtr font) {
    if (font == font_) return;
    font_ = std::move(font);
    invalidate();
}
void Text::setFontSize(int size) {
    if (size == fontSize_) return;
    fontSize_ = size;
    invalidate();
}
void Text::setWrap(TextWrap w) {
    if (w == wrap_) return;
    wrap_ = w;
    invalidate();
}
void Text::setBestFit(std::optional<int> minSize) {
    if (minSize == bestFitMin_) return;
    bestFitMin_ = minSize;
    invalidate();
}

Font* Text::resolveFont() {
    if (!font_ && Engine::hasCurrent())
        if (Assets* assets = Engine::current().services().assets) font_ = assets->font(Assets::kDefaultFont);
    return font_.get();
}

const TextLayout& Text::layout() {
    glm::vec2 box = rectTransform().size();
    // Nothing reports a resized rectangle to this class, so the box is compared on each call.
    if (layout_ && box == layoutBox_) return *layout_;
    textures_.clear();
    layoutBox_ = box;
    Font* font = resolveFont();
    if (!font) {
        layout_ = TextLayout{};
        return *layout_;
    }
    std::optional<TextLayout::BestFit> fit;
    // With best fit on, fontSize_ becomes the upper bound of the search.
    if (bestFitMin_) fit = TextLayout::BestFit{*bestFitMin_, fontSize_};
    layout_ = TextLayout::make(*font, text_, fontSize_, box, wrap_, fit);
    return *layout_;
}

void Text::collectQuads(std::vector<OverlayQuad>& out, const DrawContext& context) {
    const TextLayout& lines = layout();
    // Read after layout(), which may have just filled font_ with the default font.
    Font* font = font_.get();
    if (!font || lines.lines.empty()) return;
    // Render at the size the glyphs have on screen, so they stay sharp.
    glm::vec3 scale = transform().lossyScale();
    float pixelScale = std::max(std::abs(scale.x), std::abs(scale.y));
    // A laid out size of 14 under a scale of 1.5 renders at 21 pixels; a tiny scale still gives at
    // least 1.
    int pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(lines.fontSize) * pixelScale)));
    // A new layout empties textures_, so the count differs and the lines are rendered again even
    // at an unchanged pixel size.
    if (pixelSize != texturePixelSize_ || textures_.size() != lines.lines.size()) {
        textures_.clear();
        for (const TextLine& line : lines.lines) textures_.push_back(GlyphCache::shared().line(*font, pixelSize, line.text));
        texturePixelSize_ = pixelSize;
    }

    UiRect r = rectTransform().rect();
    int a = static_cast<int>(alignment_);
    // Relies on the order of TextAnchor, three columns to a row: MiddleRight is 5, giving column 2
    // and row 1.
    int column = a % 3, row = a / 3;
    float blockHeight = lines.height();
    // y points up, so this is the upper edge of the whole block and the lines step down from it.
    float top = row == 0 ? r.max().y : row == 1 ? r.center().y + blockHeight * 0.5f : r.min.y + blockHeight;
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
        if (!textures_[i]) continue;  // an empty line takes its height, no quad
        float w = lines.lines[i].width;
        float x = column == 0 ? r.min.x : column == 1 ? r.center().x - w * 0.5f : r.max().x - w;
        float lineTop = top - lines.lineSkip * static_cast<float>(i);
        OverlayQuad q = quadFor({x, lineTop - lines.lineHeight}, {x + w, lineTop}, context);
        q.texture = textures_[i];
        out.push_back(std::move(q));
    }
}

}  // namespace korva
