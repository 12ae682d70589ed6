#include "TextLayout.h"

#include <algorithm>

namespace korva {
namespace {

// Byte length of the UTF-8 sequence starting with `lead`.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;  // stray byte: step over it alone
}

std::vector<std::string> splitOn(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

struct Breaker {
    Font& font;
    int size;
    float maxWidth;
    std::vector<TextLine>& out;
    bool broke = false;

    float width(const std::string& s) const { return static_cast<float>(font.measure(s, size).x); }

    // Pushes all but the last piece of a word too wide for a line; returns the rest.
    std::string splitLongWord(std::string word) {
        while (width(word) > maxWidth) {
            std::size_t cut = 0, next = 0;
            while (next < word.size()) {
                std::size_t after = next + sequenceLength(static_cast<unsigned char>(word[next]));
                if (width(word.substr(0, after)) > maxWidth) break;
                next = after;
                cut = next;
            }
            broke = true;
            if (cut == 0) cut = sequenceLength(static_cast<unsigned char>(word[0]));  // one glyph a line at least
            out.push_back({word.substr(0, cut), width(word.substr(0, cut))});
            word.erase(0, cut);
            if (word.empty()) break;
        }
        return word;
    }

    void paragraph(const std::string& text) {
        std::string line;
        for (const std::string& word : splitOn(text, ' ')) {
            std::string candidate = line.empty() ? word : line + " " + word;
            if (width(candidate) <= maxWidth) {
                line = std::move(candidate);
                continue;
            }
            if (!line.empty()) out.push_back({line, width(line)});
            line = splitLongWord(word);
        }
        out.push_back({line, width(line)});
    }
};

TextLayout layoutAt(Font& font, const std::string& text, int size, glm::vec2 box, TextWrap wrap) {
    TextLayout layout;
    layout.fontSize = size;
    layout.lineSkip = static_cast<float>(font.lineSkip(size));
    layout.lineHeight = static_cast<float>(font.height(size));
    Breaker breaker{font, size, box.x, layout.lines};
    for (const std::string& para : splitOn(text, '\n')) {
        if (wrap == TextWrap::Wrap)
            breaker.paragraph(para);
        else
            layout.lines.push_back({para, breaker.width(para)});
    }
    layout.brokeWords = breaker.broke;
    return layout;
}

}  // namespace

float TextLayout::width() const {
    float w = 0;
    for (auto& l : lines) w = std::max(w, l.width);
    return w;
}

bool TextLayout::fits(glm::vec2 box) const { return width() <= box.x && height() <= box.y; }

TextLayout TextLayout::make(Font& font, const std::string& text, int fontSize, glm::vec2 box, TextWrap wrap,
                            std::optional<BestFit> bestFit) {
    if (!bestFit) return layoutAt(font, text, std::max(fontSize, 1), box, wrap);
    int lo = std::max(1, std::min(bestFit->minSize, bestFit->maxSize));
    int hi = std::max(lo, bestFit->maxSize);
    // Most texts fit at their own size with whole words: the search would
    // end there, so try it first.
    if (TextLayout largest = layoutAt(font, text, hi, box, wrap); largest.fits(box) && !largest.brokeWords)
        return largest;
    TextLayout smallest = layoutAt(font, text, lo, box, wrap);
    if (!smallest.fits(box)) {
        // Nothing fits: the smallest size, cut to the lines the box can hold.
        while (!smallest.lines.empty() && smallest.height() > box.y) smallest.lines.pop_back();
        return smallest;
    }
    // Whole words if any size allows them, else split words.
    bool wholeWords = !smallest.brokeWords;
    auto good = [&](const TextLayout& l) { return l.fits(box) && (!wholeWords || !l.brokeWords); };
    TextLayout best = std::move(smallest);
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        TextLayout attempt = layoutAt(font, text, mid, box, wrap);
        if (good(attempt)) {
            lo = mid;
            best = std::move(attempt);
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

}  // namespace korva
