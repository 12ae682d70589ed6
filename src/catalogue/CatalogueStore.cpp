#include "CatalogueStore.h"

#include <filesystem>

#include "platform/engine/Log.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"

namespace korva {

CatalogueStore::CatalogueStore(const DataFolder& files) : files_(files) {}

std::string CatalogueStore::pictureFolder() const { return files_.root() + "/" + kPictureFolder; }

std::string CatalogueStore::materialFolder() const { return pictureFolder() + "/" + kMaterialFolder; }

bool CatalogueStore::ensurePictureFolder() const { return ensureFolder(pictureFolder()); }

bool CatalogueStore::ensureMaterialFolder() const { return ensureFolder(materialFolder()); }

bool CatalogueStore::ensureFolder(const std::string& folder) const {
    if (!DataFolder::createFolder(folder)) {
        Log::error("Ordner kann nicht angelegt werden: " + folder);
        return false;
    }
    // listFiles leaves temporary files out, so look at the folder directly.
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (DataFolder::isTemporaryName(it->path().filename().string())) DataFolder::deleteFile(it->path().string());
    return true;
}

std::optional<std::string> CatalogueStore::picturePath(std::string_view title) const {
    return files_.path({kPictureFolder, std::string(title) + kPictureExtension});
}

std::optional<std::string> CatalogueStore::texturePath(std::string_view width, std::string_view height,
                                                       std::string_view category, std::string_view title,
                                                       TextureElement element) const {
    std::string name;
    name.append(width).append("x").append(height).append("_").append(category).append("_").append(title);
    name += suffix(element);
    return files_.path({kPictureFolder, kMaterialFolder, name});
}

const char* CatalogueStore::suffix(TextureElement element) {
    switch (element) {
        case TextureElement::One: return "_1.jpg";
        case TextureElement::Two: return "_2.jpg";
        case TextureElement::Three: return "_3.jpg";
        case TextureElement::FourTop: return "_4o.jpg";
        case TextureElement::FourBottom: return "_4u.jpg";
    }
    return "";
}

PictureStore CatalogueStore::storePicture(const std::string& path, std::span<const std::uint8_t> body,
                                          DecodedImage* decodedOut) {
    if (body.size() > kMaxDownloadBytes) return PictureStore::TooBig;
    DecodeOutcome decoded = decodeImageQuiet(body);
    if (!decoded.image) {
        Log::warning(std::string("Bild nicht lesbar (") + decodeFailureText(decoded.failure) + "): " + path);
        return decoded.failure == DecodeFailure::TooLarge ? PictureStore::TooBig : PictureStore::NotAPicture;
    }
    auto jpeg = encodeJpeg(*decoded.image, kJpegQuality);
    if (!jpeg) return PictureStore::EncodeFailed;
    if (!DataFolder::writeFileAtomic(path, *jpeg)) {
        Log::error("Bild kann nicht gespeichert werden: " + path);
        return PictureStore::WriteFailed;
    }
    if (decodedOut) *decodedOut = std::move(*decoded.image);
    return PictureStore::Stored;
}

const char* CatalogueStore::storeText(PictureStore outcome) {
    switch (outcome) {
        case PictureStore::Stored: return "gespeichert";
        case PictureStore::TooBig: return "zu groß";
        case PictureStore::NotAPicture: return "kein Bild";
        case PictureStore::EncodeFailed: return "nicht kodierbar";
        case PictureStore::WriteFailed: return "nicht schreibbar";
    }
    return "";
}

}  // namespace korva
