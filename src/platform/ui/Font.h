#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gfx/Texture.h"

typedef struct _TTF_Font TTF_Font;

namespace korva {

// A TrueType font file, measured and rendered at any pixel size. The file is
// read once and the face served from those bytes; one face is kept open and
// resized on demand (a face per size costs more to open than its kept
// glyphs save); sizes are pixels (points at 72 dpi).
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
    Font(std::string file, TTF_Font* font, std::vector<std::uint8_t> bytes)
        : file_(std::move(file)), bytes_(std::move(bytes)), font_(font) {}
    bool resize(int size);

    std::string file_;
    std::vector<std::uint8_t> bytes_;  // what the face reads from, as long as it is open
    TTF_Font* font_ = nullptr;
    int size_ = 0;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace korva
