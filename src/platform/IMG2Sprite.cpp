#include "IMG2Sprite.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/storage/ImageCodec.h"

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

TexturePtr IMG2Sprite::LoadTexture(const std::string& FilePath) {
    std::error_code ec;
    if (FilePath.empty() || !std::filesystem::is_regular_file(FilePath, ec)) return nullptr;
    std::ifstream in(FilePath, std::ios::binary | std::ios::ate);
    std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size < 0 || !in.seekg(0) || !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        Log::warning("IMG2Sprite: Datei nicht lesbar: " + FilePath);
        return nullptr;
    }
    auto image = decodeImage(bytes, RowOrder::BottomUp);
    if (!image) {
        Log::warning("IMG2Sprite: kein Bild: " + FilePath);
        return nullptr;
    }
    auto texture = std::make_shared<Texture>();
    texture->setPixels(image->width, image->height, std::move(image->rgba));
    return texture;
}

SpritePtr IMG2Sprite::LoadNewSprite(const std::string& FilePath, float PixelsPerUnit) {
    TexturePtr texture = LoadTexture(FilePath);
    if (!texture) return nullptr;
    glm::vec4 rect(0.0f, 0.0f, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    return Sprite::create(std::move(texture), rect, {0.0f, 0.0f}, PixelsPerUnit,
                          std::filesystem::path(FilePath).stem().string());
}

}  // namespace korva
