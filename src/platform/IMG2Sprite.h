#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/gfx/Sprite.h"

namespace korva {

// Turns a picture file (JPEG or PNG) into a texture or a sprite, reading and
// decoding the file anew on every call; nothing is cached, and a texture
// lives only as long as something holds it.
class IMG2Sprite : public Cloneable<IMG2Sprite> {
public:
    // The loader of the current scene: the one found before while it lives,
    // else the first one in the current scene (null when it has none).
    static IMG2Sprite* instance();

    // Whole picture, pivot lower left, PixelsPerUnit pixels a world unit;
    // null when there is no picture.
    SpritePtr LoadNewSprite(const std::string& FilePath, float PixelsPerUnit = 100.0f);
    // The picture at its own width and height; null for no file or a file
    // that does not decode (with a warning naming it).
    TexturePtr LoadTexture(const std::string& FilePath);
};

}  // namespace korva
