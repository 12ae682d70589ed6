/*
 * Turns picture files into textures and sprites in two steps. readPicture does the file access and
 * decoding and reports nothing, so it can run on a worker; it records what happened in a
 * PictureRead. textureFrom then writes the warnings and builds the texture on the thread that
 * asked. LoadTexture and LoadNewSprite run both steps in a row, while LoadTextureAsync hands the
 * first to a worker and leaves the second to take().
 */
#include "IMG2Sprite.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/PixelBytes.h"
#include "platform/engine/Workers.h"

namespace korva {
namespace {
Ref<IMG2Sprite>& remembered() {
    static Ref<IMG2Sprite> loader;
    return loader;
}
}  // namespace

IMG2Sprite* IMG2Sprite::instance() {
    if (IMG2Sprite* known = remembered().get()) return known;
    if (!Engine::hasCurrent()) return nullptr;
    IMG2Sprite* found = nullptr;
    for (Component* c : Engine::current().scene().componentsOfType<IMG2Sprite>()) {
        found = static_cast<IMG2Sprite*>(c);
        break;
    }
    // A failed search stores null, so the next call searches again.
    remembered().reset(found);
    return found;
}

namespace {

DecodeSize decodeSizeFor(glm::vec2 displaySize, Aspect aspect) {
    // Rounds up, so 120.2 asks for 121; zero or a negative side becomes 0, which stands for no
    // display size.
    auto side = [](float v) { return v > 0.0f ? static_cast<int>(std::ceil(v)) : 0; };
    return DecodeSize{side(displaySize.x), side(displaySize.y), IMG2Sprite::kMaxTextureSide, aspect};
}

PictureRead readPicture(const std::string& path, DecodeSize decodeSize) {
    PictureRead read;
    std::error_code ec;
    // The error code overload keeps a missing or unreachable path from throwing; it ends as
    // NoFile, the one failure that is not logged.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return read;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    // Read whole right after sizing: no need to clear it first.
    std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size < 0 || !in.seekg(0) || !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        read.outcome = PictureRead::Outcome::Unreadable;
        return read;
    }
    read.bytes = bytes.size();
    read.decoded = decodeImageQuiet(bytes, RowOrder::BottomUp, decodeSize);
    read.outcome = read.decoded.image ? PictureRead::Outcome::Decoded : PictureRead::Outcome::Refused;
    // Decoded 1024 wide from a picture 4096 wide gives 0.25.
    if (read.decoded.image && read.decoded.sourceWidth > 0)
        read.scale = static_cast<float>(read.decoded.image->width) / static_cast<float>(read.decoded.sourceWidth);
    return read;
}

TexturePtr textureFrom(PictureRead& read, const std::string& path) {
    switch (read.outcome) {
        case PictureRead::Outcome::NoFile: return nullptr;
        case PictureRead::Outcome::Unreadable: Log::warning("IMG2Sprite: Datei nicht lesbar: " + path); return nullptr;
        case PictureRead::Outcome::Refused:
            logRefusedPicture(read.decoded.failure, read.bytes);
            Log::warning("IMG2Sprite: kein Bild: " + path);
            return nullptr;
        case PictureRead::Outcome::Decoded: break;
    }
    DecodedImage& image = *read.decoded.image;
    auto texture = std::make_shared<Texture>();
    texture->setPixels(image.width, image.height, std::move(image.rgba));
    return texture;
}

}  // namespace

TexturePtr IMG2Sprite::LoadTexture(const std::string& FilePath, glm::vec2 displaySize, Aspect aspect) {
    PictureRead read = readPicture(FilePath, decodeSizeFor(displaySize, aspect));
    return textureFrom(read, FilePath);
}

IMG2Sprite::PendingTexture IMG2Sprite::LoadTextureAsync(const std::string& FilePath, glm::vec2 displaySize,
                                                         Aspect aspect) {
    PendingTexture pending;
    pending.file_ = FilePath;
    pending.result_ =
        Workers::shared().run([file = FilePath, size = decodeSizeFor(displaySize, aspect)] { return readPicture(file, size); });
    return pending;
}

TexturePtr IMG2Sprite::PendingTexture::take() {
    if (!result_.valid()) return nullptr;
    // get() empties the future, so a second take() returns null and pending() turns false.
    PictureRead read = result_.get();
    return textureFrom(read, file_);
}

SpritePtr IMG2Sprite::LoadNewSprite(const std::string& FilePath, float PixelsPerUnit, glm::vec2 displaySize,
                                    Aspect aspect) {
    PictureRead read = readPicture(FilePath, decodeSizeFor(displaySize, aspect));
    const float scale = read.scale;
    TexturePtr texture = textureFrom(read, FilePath);
    if (!texture) return nullptr;
    glm::vec4 rect(0.0f, 0.0f, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    // The factor keeps the world width: 4096 pixels at 100 a unit are 40.96 units, and so are the
    // 1024 decoded ones at 25 a unit.
    return Sprite::create(std::move(texture), rect, {0.0f, 0.0f}, PixelsPerUnit * scale,
                          std::filesystem::path(FilePath).stem().string());
}

}  // namespace korva
