#include "IMG2Sprite.h"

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
    remembered().reset(found);
    return found;
}

namespace {

PictureRead readPicture(const std::string& path) {
    PictureRead read;
    std::error_code ec;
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
    read.decoded = decodeImageQuiet(bytes, RowOrder::BottomUp);
    read.outcome = read.decoded.image ? PictureRead::Outcome::Decoded : PictureRead::Outcome::Refused;
    return read;
}

TexturePtr textureFrom(PictureRead read, const std::string& path) {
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

TexturePtr IMG2Sprite::LoadTexture(const std::string& FilePath) { return textureFrom(readPicture(FilePath), FilePath); }

IMG2Sprite::PendingTexture IMG2Sprite::LoadTextureAsync(const std::string& FilePath) {
    PendingTexture pending;
    pending.file_ = FilePath;
    pending.result_ = Workers::shared().run([file = FilePath] { return readPicture(file); });
    return pending;
}

TexturePtr IMG2Sprite::PendingTexture::take() {
    if (!result_.valid()) return nullptr;
    return textureFrom(result_.get(), file_);
}

SpritePtr IMG2Sprite::LoadNewSprite(const std::string& FilePath, float PixelsPerUnit) {
    TexturePtr texture = LoadTexture(FilePath);
    if (!texture) return nullptr;
    glm::vec4 rect(0.0f, 0.0f, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    return Sprite::create(std::move(texture), rect, {0.0f, 0.0f}, PixelsPerUnit,
                          std::filesystem::path(FilePath).stem().string());
}

}  // namespace korva
