#include "Font.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/engine/Log.h"

namespace korva {
namespace {

constexpr int kOpenSize = 32;
constexpr int kMaxSize = 1024;

bool ensureTtf() {
    static bool ready = [] {
        if (TTF_WasInit() || TTF_Init() == 0) return true;
        Log::error(std::string("SDL_ttf startet nicht: ") + TTF_GetError());
        return false;
    }();
    return ready;
}

}  // namespace

std::shared_ptr<Font> Font::open(const std::string& file) {
    if (!ensureTtf()) return nullptr;
    // Read whole and served from memory: through the file, each glyph the
    // face loads (and a resize loads them all again) went to the disk cache
    // in small reads, and the start-up check's first frame spent 4 to 5 ms
    // on its two lines of text instead of 1.3 to 2.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SDL_RWops* source = bytes.empty() ? nullptr : SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    TTF_Font* f = source ? TTF_OpenFontRW(source, 1, kOpenSize) : nullptr;
    if (!f) {
        Log::error("Schrift nicht ladbar: " + file);
        return nullptr;
    }
    // The font's own hinting program ran for every glyph of every line and
    // cost the start-up check about a millisecond per scene of new lines;
    // at the sizes these screens use (20 px and up) its outlines look the
    // same without it.
    TTF_SetFontHinting(f, TTF_HINTING_NONE);
    std::shared_ptr<Font> font(new Font(file, f, std::move(bytes)));
    font->size_ = kOpenSize;
    return font;
}

Font::~Font() {
    if (font_) TTF_CloseFont(font_);
}

bool Font::resize(int size) {
    size = std::clamp(size, 1, kMaxSize);
    if (size == size_) return true;
    if (TTF_SetFontSize(font_, size) != 0) return false;
    size_ = size;
    return true;
}

glm::ivec2 Font::measure(const std::string& utf8, int size) {
    if (utf8.empty() || !resize(size)) return {0, 0};
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font_, utf8.c_str(), &w, &h) != 0) return {0, 0};
    return {w, h};
}

int Font::lineSkip(int size) { return resize(size) ? TTF_FontLineSkip(font_) : 0; }
int Font::height(int size) { return resize(size) ? TTF_FontHeight(font_) : 0; }

TexturePtr Font::render(const std::string& utf8, int size) {
    if (utf8.empty() || !resize(size)) return nullptr;
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font_, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!glyphs) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(glyphs);
    if (!rgba) return nullptr;
    const int w = rgba->w, h = rgba->h;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> px(row * static_cast<std::size_t>(h));
    SDL_LockSurface(rgba);
    for (int y = 0; y < h; ++y)
        std::memcpy(px.data() + static_cast<std::size_t>(y) * row,
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch), row);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    auto tex = std::make_shared<Texture>();
    tex->setPixelsTopDown(w, h, px.data());
    return tex;
}

}  // namespace korva
