/*
 * Looks up a rendered line by font file, pixel size and text, and renders it only when no living
 * texture is found. The caller must keep the returned pointer, as the cache alone does not hold
 * the texture.
 */
#include "GlyphCache.h"

namespace korva {

GlyphCache& GlyphCache::shared() {
    static GlyphCache cache;
    return cache;
}

TexturePtr GlyphCache::line(Font& font, int pixelSize, const std::string& utf8) {
    Key key{font.file(), pixelSize, utf8};
    auto it = lines_.find(key);
    if (it != lines_.end())
        if (TexturePtr alive = it->second.lock()) return alive;
    TexturePtr tex = font.render(utf8, pixelSize);
    if (!tex) return nullptr;
    // Also replaces the expired entry of a line that was freed earlier.
    lines_[key] = tex;
    // Sweeping once per 256 inserts keeps dead entries from piling up without walking the map each
    // time.
    if (++insertsSinceSweep_ >= 256) sweep();
    return tex;
}

void GlyphCache::sweep() {
    for (auto it = lines_.begin(); it != lines_.end();)
        it = it->second.expired() ? lines_.erase(it) : std::next(it);
    insertsSinceSweep_ = 0;
}

std::size_t GlyphCache::liveLines() const {
    std::size_t n = 0;
    for (auto& [key, tex] : lines_) n += !tex.expired();
    return n;
}

}  // namespace korva
