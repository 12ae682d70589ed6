#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/gfx/Texture.h"

typedef struct _TTF_Font TTF_Font;

namespace korva {

// A TrueType font file, measured and rendered at any pixel size. One face is
// kept open and resized on demand; sizes are pixels (points at 72 dpi).
// Main thread only.
class Font {
public:
    // Null (and an error line naming the file) when it cannot be opened.
    static std::shared_ptr<Font> open(const std::string& file);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& file() const { return file_; }
    // Width and height of one line of UTF-8 text.
    glm::ivec2 measure(const std::string& utf8, int size);
    int lineSkip(int size);
    int height(int size);
    // White glyphs on transparent, straight alpha; null for empty text.
    TexturePtr render(const std::string& utf8, int size);

private:
    Font(std::string file, TTF_Font* font) : file_(std::move(file)), font_(font) {}
    bool resize(int size);

    std::string file_;
    TTF_Font* font_ = nullptr;
    int size_ = 0;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace korva
