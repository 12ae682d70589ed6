#pragma once
#include <map>
#include <set>
#include <string>

#include "Font.h"
#include "platform/gfx/Sprite.h"

namespace korva {

// The app's own assets, loaded by path and kept for the life of this object.
//   fonts:   "Fonts/OpenSans-Bold" -> the system's Open Sans Bold (KORVA_FONT_FILE),
//            any other "Fonts/X" -> <root>/Fonts/X.ttf
//   sprites: "Images/Stern" -> <root>/Images/Stern.png; a bare name is looked
//            up as <root>/<name>.png, then <root>/Images/<name>.png
// A missing or broken asset gives null and one error line naming it (once a
// name); the element then draws without it.
class Assets {
public:
    static constexpr const char* kDefaultFont = "Fonts/OpenSans-Bold";

    explicit Assets(std::string root = KORVA_ASSET_DIR, std::string defaultFontFile = KORVA_FONT_FILE);

    FontPtr font(const std::string& path);
    SpritePtr sprite(const std::string& name);
    TexturePtr texture(const std::string& name);

    const std::string& root() const { return root_; }

private:
    std::string fontFile(const std::string& path) const;
    std::string pictureFile(const std::string& name) const;
    void reportMissing(const std::string& kind, const std::string& name);

    std::string root_;
    std::string defaultFontFile_;
    std::map<std::string, FontPtr> fonts_;
    std::map<std::string, SpritePtr> sprites_;
    std::set<std::string> missing_;
};

}  // namespace korva
