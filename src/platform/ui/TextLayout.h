#pragma once
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Font.h"

namespace korva {

enum class TextWrap { Wrap, Overflow };

struct TextLine {
    std::string text;
    float width = 0;
};

// Lines of a text broken for a box, in the box's units (one unit a pixel of
// the font size).
struct TextLayout {
    int fontSize = 0;
    float lineSkip = 0;    // baseline to baseline
    float lineHeight = 0;  // height of one line's glyph box
    std::vector<TextLine> lines;
    bool brokeWords = false;  // a word had to be split to fit the width

    float height() const { return lines.empty() ? 0.0f : lineSkip * static_cast<float>(lines.size() - 1) + lineHeight; }
    float width() const;

    struct BestFit {
        int minSize = 10;
        int maxSize = 40;
    };

    // Breaks at "\n" and, with Wrap, at blanks (a word wider than the box at
    // its characters). With best fit the largest size in the range at which
    // the text fits the box is taken, whole words preferred over a larger
    // size with split words; if it fits at no size, the smallest is
    // used and the lines that do not fit the box's height are left out, so
    // the text never spills out of its element.
    static TextLayout make(Font& font, const std::string& text, int fontSize, glm::vec2 box, TextWrap wrap,
                           std::optional<BestFit> bestFit = std::nullopt);
    bool fits(glm::vec2 box) const;
};

}  // namespace korva
