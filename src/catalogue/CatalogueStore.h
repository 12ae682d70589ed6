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
    // What a load leaves for the next start, beyond the keys above:
    // "Bildstand_" + the file's path below the picture folder: the entry's
    // "zeit" the stored file was fetched for. A download that failed leaves
    // its file without a stand (or with the older one), so the next load
    // fetches exactly that file again and nothing already current.
    static constexpr const char* kPictureStandPrefix = "Bildstand_";
    // 1 from the yes to a first installation's load until that load ran to
    // its end: an interrupted first load goes on at the next start unasked.
    static constexpr const char* kFirstLoadOpen = "KatalogErstladungOffen";
    // 1 when the load was accepted without the server's time: it keeps the
    // old stamps and does not count as complete.
    static constexpr const char* kLoadWithoutServerTime = "KatalogOhneServerzeit";
    // Pictures the last load could not store, until home has said so once.
    static constexpr const char* kFailedPicturesNotice = "KatalogFehlendeBilder";

    static constexpr const char* kPictureFolder = "KORVA_Pictures";
    static constexpr const char* kMaterialFolder = "Material";
    static constexpr const char* kPictureExtension = ".jpg";
    static constexpr int kJpegQuality = 75;
    static constexpr std::size_t kMaxDownloadBytes = std::size_t{64} << 20;

    explicit CatalogueStore(const DataFolder& files);

    // data folder + "/KORVA_Pictures", and its "/Material/" below.
    const std::string& pictureFolder() const;
    std::string materialFolder() const;
    // Creates the picture folder (and the material folder when asked) if
    // missing, and clears away temporary files that a killed run left;
    // Leftovers::Keep while a load started ahead writes its own there.
    enum class Leftovers { Clear, Keep };
    bool ensurePictureFolder(Leftovers leftovers = Leftovers::Clear) const;
    bool ensureMaterialFolder(Leftovers leftovers = Leftovers::Clear) const;

    // Picture of a category or covering, by the title or name it is stored
    // and looked up under; nullopt for a name that names no file (said in
    // the log unless `quiet`: a thread other than the main one asks quietly).
    std::optional<std::string> picturePath(std::string_view title, bool quiet = false) const;
    // width "x" height "_" category "_" title + suffix of the element.
    std::optional<std::string> texturePath(std::string_view width, std::string_view height, std::string_view category,
                                           std::string_view title, TextureElement element, bool quiet = false) const;
    static const char* suffix(TextureElement element);
    // "Bildstand_" + the path below the picture folder.
    std::string standKey(const std::string& path) const;

    // Decodes a downloaded JPEG or PNG and writes it as JPEG quality 75,
    // flushed to disk, under `path`: the loader gives a temporary name
    // (temporaryPath) and renames it over the real one when its turn comes,
    // so until a new picture is whole the old one stays. A failure removes
    // what it wrote. It logs nothing and touches nothing but that file, so
    // a worker thread may run it; `why` says what refused the picture.
    // With `decoded`, the decoded picture is handed back too.
    static PictureStore storePicture(const std::string& path, std::span<const std::uint8_t> body,
                                     DecodedImage* decoded = nullptr, std::string* why = nullptr);
    static const char* storeText(PictureStore outcome);
    // A name beside `path` that the folder clean-up takes for a leftover.
    static std::string temporaryPath(const std::string& path);

private:
    bool ensureFolder(const std::string& folder, Leftovers leftovers) const;

    const DataFolder& files_;
    const std::string pictureFolder_;
};

}  // namespace korva
