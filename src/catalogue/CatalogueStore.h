#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korva {

class DataFolder;
struct DecodedImage;

// The plank texture elements and the file suffix each is stored under.
enum class TextureElement { One, Two, Three, FourTop, FourBottom };

enum class PictureStore { Stored, TooBig, NotAPicture, EncodeFailed, WriteFailed };

// The local copy of the catalogue: the keys of the preferences store that
// record the loads, and the picture folder with its naming rules. Text from
// the service only ever becomes one file name (DataFolder::path refuses a
// part with a path separator), never a path.
class CatalogueStore {
public:
    static constexpr const char* kErsteInstallation = "ErsteInstallation";
    static constexpr const char* kNeueAktualisierung = "neueAktualisierung";
    static constexpr const char* kLetzteAktualisierung = "LetzteAktualisierung";
    static constexpr const char* kCategoryListText = "JSDatensatz1";
    static constexpr const char* kCoveringListText = "JSDatensatz2";
    static constexpr const char* kCategoryFetchedPrefix = "JSData_";
    static constexpr const char* kCategoryRefetchedPrefix = "JSDataKA_";
    static constexpr const char* kCoveringFetchedPrefix = "JSDataBB_";

    static constexpr const char* kPictureFolder = "KORVA_Pictures";
    static constexpr const char* kMaterialFolder = "Material";
    static constexpr const char* kPictureExtension = ".jpg";
    static constexpr int kJpegQuality = 75;
    static constexpr std::size_t kMaxDownloadBytes = std::size_t{64} << 20;

    explicit CatalogueStore(const DataFolder& files);

    // data folder + "/KORVA_Pictures", and its "/Material/" below.
    std::string pictureFolder() const;
    std::string materialFolder() const;
    // Creates the picture folder (and the material folder when asked) if
    // missing, and clears away temporary files that a killed run left.
    bool ensurePictureFolder() const;
    bool ensureMaterialFolder() const;

    // Picture of a category or covering, by the title or name it is stored
    // and looked up under; nullopt for a name that names no file.
    std::optional<std::string> picturePath(std::string_view title) const;
    // width "x" height "_" category "_" title + suffix of the element.
    std::optional<std::string> texturePath(std::string_view width, std::string_view height, std::string_view category,
                                           std::string_view title, TextureElement element) const;
    static const char* suffix(TextureElement element);

    // Decodes a downloaded JPEG or PNG and stores it as JPEG quality 75,
    // replacing the file atomically: until the new picture is whole on disk
    // the old one stays. Anything short of that leaves the file as it was.
    // With `decoded`, the decoded picture is handed back as well.
    static PictureStore storePicture(const std::string& path, std::span<const std::uint8_t> body,
                                     DecodedImage* decoded = nullptr);
    static const char* storeText(PictureStore outcome);

private:
    bool ensureFolder(const std::string& folder) const;

    const DataFolder& files_;
};

}  // namespace korva
