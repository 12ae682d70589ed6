/*
 * Resolves asset names to files, loads them on first request and hands out shared pointers from
 * then on. A lookup goes through the loaded map, then the set of known failures, and only then to
 * disk. Textures have no cache of their own: they come out of the cached sprite.
 */
#include "Assets.h"

#include "platform/engine/Log.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"

namespace korva {

Assets::Assets(std::string root, std::string defaultFontFile)
    : root_(std::move(root)), defaultFontFile_(std::move(defaultFontFile)) {}

std::string Assets::fontFile(const std::string& path) const {
    // An empty default file falls through, so the default font is then sought under the root like
    // the others.
    if (path == kDefaultFont && !defaultFontFile_.empty()) return defaultFontFile_;
    return root_ + "/" + path + ".ttf";
}

std::string Assets::pictureFile(const std::string& name) const {
    std::string direct = root_ + "/" + name + ".png";
    if (DataFolder::exists(direct)) return direct;
    std::string images = root_ + "/Images/" + name + ".png";
    if (DataFolder::exists(images)) return images;
    return {};
}

void Assets::reportMissing(const std::string& kind, const std::string& name) {
    // The insert succeeds only the first time, which gives one log line per kind and name.
    if (missing_.insert(kind + ":" + name).second) Log::error("Asset fehlt (" + kind + "): " + name);
}

FontPtr Assets::font(const std::string& path) {
    if (auto it = fonts_.find(path); it != fonts_.end()) return it->second;
    // The prefix must match the kind passed to reportMissing(), or a failed font would be tried on
    // disk at each request. A failure is final: a file that appears later is not picked up by this
    // object.
    if (missing_.count("Schrift:" + path)) return nullptr;
    std::string file = fontFile(path);
    FontPtr f = DataFolder::exists(file) ? Font::open(file) : nullptr;
    if (!f) {
        reportMissing("Schrift", path);
        return nullptr;
    }
    fonts_[path] = f;
    return f;
}

SpritePtr Assets::sprite(const std::string& name) {
    if (auto it = sprites_.find(name); it != sprites_.end()) return it->second;
    if (missing_.count("Bild:" + name)) return nullptr;
    std::string file = pictureFile(name);
    auto bytes = file.empty() ? std::nullopt : DataFolder::readFile(file);
    auto image = bytes ? decodeImage(*bytes) : std::nullopt;
    // No file, an unreadable file and undecodable bytes all end here as an empty image.
    if (!image) {
        reportMissing("Bild", name);
        return nullptr;
    }
    auto tex = std::make_shared<Texture>();
    tex->setPixelsTopDown(image->width, image->height, image->rgba.data());
    auto sprite = Sprite::create(tex, {0.0f, 0.0f, static_cast<float>(image->width), static_cast<float>(image->height)},
                                 {0.5f, 0.5f}, 100.0f, name);
    sprites_[name] = sprite;
    return sprite;
}

TexturePtr Assets::texture(const std::string& name) {
    SpritePtr s = sprite(name);
    return s ? s->texture : nullptr;
}

}  // namespace korva
