#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "Font.h"

namespace korva {

// Rendered lines of text shared between text elements that show the same
// line at the same size in the same font. Holds them weakly: a line is freed
// as soon as no text element shows it any more.
class GlyphCache {
public:
    static GlyphCache& shared();

    TexturePtr line(Font& font, int pixelSize, const std::string& utf8);
    // Lines still alive (entries of freed lines are swept lazily).
    std::size_t liveLines() const;

private:
    void sweep();
    using Key = std::tuple<std::string, int, std::string>;
    std::map<Key, std::weak_ptr<Texture>> lines_;
    std::size_t insertsSinceSweep_ = 0;
};

}  // namespace korva
