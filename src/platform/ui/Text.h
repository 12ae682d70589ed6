#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Font.h"
#include "Graphic.h"
#include "TextLayout.h"

namespace korva {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

// UTF-8 text inside the element's rectangle, tinted by `color`. Lines are
// rendered at the screen's pixel size and shared through the glyph cache;
// a text lets go of its lines as soon as its content changes. Without a font
// it falls back to the app's font asset when the engine has an Assets
// service, and otherwise draws nothing.
class Text : public Cloneable<Text, Graphic> {
public:
    Text() { color = glm::vec4(50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f); }
    Text(const Text& other);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const FontPtr& font() const { return font_; }
    void setFont(FontPtr font);
    int fontSize() const { return fontSize_; }
    void setFontSize(int size);
    TextAnchor alignment() const { return alignment_; }
    void setAlignment(TextAnchor a) { alignment_ = a; }
    TextWrap wrap() const { return wrap_; }
    void setWrap(TextWrap w);
    // Shrinks the text (down to minSize, from fontSize down) until it fits.
    void setBestFit(std::optional<int> minSize);
    std::optional<int> bestFitMinSize() const { return bestFitMin_; }

    // The lines as laid out for the current rectangle (lays out if needed).
    const TextLayout& layout();
    void collectQuads(std::vector<OverlayQuad>& out, const DrawContext& context) override;
    // Rendered line textures currently held.
    std::size_t heldTextures() const { return textures_.size(); }

private:
    Font* resolveFont();
    void invalidate();

    std::string text_;
    FontPtr font_;
    int fontSize_ = 14;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    TextWrap wrap_ = TextWrap::Wrap;
    std::optional<int> bestFitMin_;

    std::optional<TextLayout> layout_;
    glm::vec2 layoutBox_{-1.0f};
    std::vector<TexturePtr> textures_;
    int texturePixelSize_ = 0;
};

}  // namespace korva
