#pragma once
#include <cstddef>
#include <future>
#include <string>

#include <glm/vec2.hpp>

#include "platform/engine/Component.h"
#include "platform/gfx/Sprite.h"
#include "platform/storage/ImageCodec.h"

namespace korva {

// What reading and decoding one picture file gave, before anything about it
// is reported; made on any thread.
struct PictureRead {
    enum class Outcome { NoFile, Unreadable, Refused, Decoded };
    Outcome outcome = Outcome::NoFile;
    std::size_t bytes = 0;
    DecodeOutcome decoded;
    // decoded width / the picture's own width: 1 unless it was made smaller.
    float scale = 1.0f;
};

// Turns a picture file (JPEG or PNG) into a texture or a sprite, reading and
// decoding the file anew on every call; nothing is cached, and a texture
// lives only as long as something holds it.
//
// A small download can be a huge picture, so nothing is decoded larger than
// it is used: no texture beyond kMaxTextureSide on its long side, and a
// picture with a display size only about as large as it is shown there.
class IMG2Sprite : public Cloneable<IMG2Sprite> {
public:
    static constexpr int kMaxTextureSide = 2048;

    // A picture read and decoded on a worker thread.
    class PendingTexture {
    public:
        PendingTexture() = default;
        // Waits for it, then reports on the calling thread just what
        // LoadTexture would have: the same texture, the same warnings.
        TexturePtr take();
        bool pending() const { return result_.valid(); }

    private:
        friend class IMG2Sprite;
        std::string file_;
        std::future<PictureRead> result_;
    };

    // The loader of the current scene: the one found before while it lives,
    // else the first one in the current scene (null when it has none).
    static IMG2Sprite* instance();

    // Whole picture, pivot lower left, PixelsPerUnit pixels of the picture's
    // own width a world unit (a picture decoded smaller keeps its world
    // width); null when there is no picture. displaySize: the size it is
    // shown at, in canvas units, zero for its own size; Aspect::Stretch when
    // it is shown stretched to that size, so its proportions need not be kept.
    SpritePtr LoadNewSprite(const std::string& FilePath, float PixelsPerUnit = 100.0f, glm::vec2 displaySize = {},
                            Aspect aspect = Aspect::Keep);
    // The picture at its own width and height, or smaller as said above;
    // null for no file or a file that does not decode (with a warning
    // naming it).
    TexturePtr LoadTexture(const std::string& FilePath, glm::vec2 displaySize = {}, Aspect aspect = Aspect::Keep);
    // LoadTexture with the reading and decoding started on a worker thread,
    // so that several pictures decode at once while the caller goes on.
    PendingTexture LoadTextureAsync(const std::string& FilePath, glm::vec2 displaySize = {},
                                    Aspect aspect = Aspect::Keep);
};

}  // namespace korva
