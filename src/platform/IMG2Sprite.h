#pragma once
#include <cstddef>
#include <future>
#include <string>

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
};

// Turns a picture file (JPEG or PNG) into a texture or a sprite, reading and
// decoding the file anew on every call; nothing is cached, and a texture
// lives only as long as something holds it.
class IMG2Sprite : public Cloneable<IMG2Sprite> {
public:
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

    // Whole picture, pivot lower left, PixelsPerUnit pixels a world unit;
    // null when there is no picture.
    SpritePtr LoadNewSprite(const std::string& FilePath, float PixelsPerUnit = 100.0f);
    // The picture at its own width and height; null for no file or a file
    // that does not decode (with a warning naming it).
    TexturePtr LoadTexture(const std::string& FilePath);
    // LoadTexture with the reading and decoding started on a worker thread,
    // so that several pictures decode at once while the caller goes on.
    PendingTexture LoadTextureAsync(const std::string& FilePath);
};

}  // namespace korva
