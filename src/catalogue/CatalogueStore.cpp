/*
 * Names the files of the local picture copy and writes pictures into it. Path functions build a
 * file name from catalogue texts and let DataFolder check it; standKey turns such a path into a
 * preferences key. storePicture first tries the short way through the JPEG's colour planes, then
 * the full decode and encode, and both end in writeWhole. The store holds a reference to the
 * DataFolder, which must outlive it, while the writing functions are static and use no store
 * state.
 */
#include "CatalogueStore.h"

#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/ImageCodec.h"
#include "platform/storage/ImageCodecMarkers.h"
#include "platform/storage/TurboJpegHandles.h"

namespace korva {
namespace {

// DataFolder's own writer logs its failures, and the log belongs to the
// main thread; this one only reports.
bool writeWhole(const std::string& path, std::span<const std::uint8_t> bytes, std::string* why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write moved nothing and is simply repeated. A short write is no error
        // either: `done` advances and the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Skipped after an earlier failure, which also leaves errno as the failed call set it.
    ok = ok && ::fsync(fd) == 0;
    if (!ok && why) *why = std::strerror(errno);
    // close may change errno, so the earlier reason was read before it. A failing close sets the
    // reason only if everything up to then had worked.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        if (why) *why = std::strerror(errno);
    }
    // A half-written picture must not stay behind under this name.
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// The stored copy of a YCbCr JPEG in 4:2:0 with nothing to turn (most
// product photos) is made from its planes as they are: decoded to colours
// and back, each picture paid the colour conversion and the chroma
// resampling twice over, a good part of a worker's time per picture, for
// a copy no closer to the original. Anything else (other subsampling, CMYK,
// grey, an Exif turn, a picture beyond the decoder's limits, damage)
// gives nullopt and takes the way through decodeImage.
std::optional<std::vector<std::uint8_t>> fromPlanes(std::span<const std::uint8_t> body, int quality) {
    // FF D8 is the marker every JPEG starts with, so a PNG leaves here before any decoder is
    // asked.
    if (body.size() < 4 || body[0] != 0xFF || body[1] != 0xD8) return std::nullopt;
    // The planes are copied as they lie, so a picture that needs turning cannot go this way.
    if (readJpegMarkers(body).orientation != 1) return std::nullopt;
    tjhandle decoder = threadDecompressor();
    tjhandle encoder = threadCompressor();
    if (!decoder || !encoder) return std::nullopt;
    const auto size = static_cast<unsigned long>(body.size());
    int width = 0, height = 0, subsampling = -1, colourspace = -1;
    if (tjDecompressHeader3(decoder, body.data(), size, &width, &height, &subsampling, &colourspace) != 0) {
        // A handle that reported an error is given up rather than used for the next picture.
        discardThreadDecompressor();
        return std::nullopt;
    }
    // Checked from the header alone, before the planes are allocated, so an oversized picture
    // costs no memory here.
    if (colourspace != TJCS_YCbCr || subsampling != TJSAMP_420 || width <= 0 || height <= 0 ||
        width > kMaxPictureSide || height > kMaxPictureSide)
        return std::nullopt;
    std::vector<std::uint8_t> planes[3];
    unsigned char* out[3];
    const unsigned char* in[3];
    for (int i = 0; i < 3; ++i) {
        // Stride 0 means rows without padding, which matches the null strides in both calls below.
        // For 1000 x 600 the first plane takes 600,000 bytes and the two chroma planes 150,000
        // each, half the width and half the height.
        planes[i].resize(tjPlaneSizeYUV(i, width, 0, height, TJSAMP_420));
        out[i] = planes[i].data();
        in[i] = planes[i].data();
    }
    // As decodeImage: a damaged file is refused, not filled with grey.
    if (tjDecompressToYUVPlanes(decoder, body.data(), size, out, width, nullptr, height, TJFLAG_STOPONWARNING) !=
        0) {
        discardThreadDecompressor();
        return std::nullopt;
    }
    // tjBufSize gives the largest size the result can have. The buffer belongs to the vector, so
    // TJFLAG_NOREALLOC is needed to stop the library from replacing it with memory of its own.
    std::vector<std::uint8_t> jpeg(tjBufSize(width, height, TJSAMP_420));
    unsigned char* target = jpeg.data();
    unsigned long length = static_cast<unsigned long>(jpeg.size());
    if (tjCompressFromYUVPlanes(encoder, in, width, nullptr, height, TJSAMP_420, &target, &length, quality,
                                TJFLAG_NOREALLOC) != 0) {
        discardThreadCompressor();
        return std::nullopt;
    }
    // `length` went in as the capacity and came back as the bytes written; the unused tail is cut
    // off.
    jpeg.resize(length);
    return jpeg;
}

}  // namespace

CatalogueStore::CatalogueStore(const DataFolder& files)
    : files_(files), pictureFolder_(files.root() + "/" + kPictureFolder) {}

const std::string& CatalogueStore::pictureFolder() const { return pictureFolder_; }

std::string CatalogueStore::materialFolder() const { return pictureFolder() + "/" + kMaterialFolder; }

bool CatalogueStore::ensurePictureFolder(Leftovers leftovers) const {
    return ensureFolder(pictureFolder(), leftovers);
}

bool CatalogueStore::ensureMaterialFolder(Leftovers leftovers) const {
    return ensureFolder(materialFolder(), leftovers);
}

// False means the folder could not be created. Trouble while listing it merely ends the clearing
// early, and the result is still true.
bool CatalogueStore::ensureFolder(const std::string& folder, Leftovers leftovers) const {
    if (!DataFolder::createFolder(folder)) {
        Log::error("Ordner kann nicht angelegt werden: " + folder);
        return false;
    }
    if (leftovers == Leftovers::Keep) return true;
    // listFiles leaves temporary files out, so look at the folder directly.
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (DataFolder::isTemporaryName(it->path().filename().string())) DataFolder::deleteFile(it->path().string());
    return true;
}

std::optional<std::string> CatalogueStore::picturePath(std::string_view title, bool quiet) const {
    std::string name = std::string(title) + kPictureExtension;
    // The folder names are ours and always safe; only the name can be refused.
    if (quiet && !DataFolder::isSafeNamePart(name)) return std::nullopt;
    return files_.path({kPictureFolder, name});
}

std::optional<std::string> CatalogueStore::texturePath(std::string_view width, std::string_view height,
                                                       std::string_view category, std::string_view title,
                                                       TextureElement element, bool quiet) const {
    // Width "120", height "20", category "3" and title "Eiche" with element Three give
    // "120x20_3_Eiche_3.jpg". All four texts end up in one name part, so they are checked
    // together.
    std::string name;
    name.append(width).append("x").append(height).append("_").append(category).append("_").append(title);
    name += suffix(element);
    if (quiet && !DataFolder::isSafeNamePart(name)) return std::nullopt;
    return files_.path({kPictureFolder, kMaterialFolder, name});
}

std::string CatalogueStore::standKey(const std::string& path) const {
    const std::string_view whole(path);
    // The slash test keeps out a neighbouring folder whose name merely begins the same way, such
    // as "KORVA_Pictures2". A file below gives a key like
    // "Bildstand_Material/120x20_3_Eiche_3.jpg"; any other path goes into the key whole.
    const bool below = whole.size() > pictureFolder_.size() && whole.starts_with(pictureFolder_) &&
                       whole[pictureFolder_.size()] == '/';
    std::string key = kPictureStandPrefix;
    key += below ? whole.substr(pictureFolder_.size() + 1) : whole;
    return key;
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
                                          DecodedImage* decodedOut, std::string* why) {
    // A body of exactly kMaxDownloadBytes, 67,108,864 bytes, is still accepted. `why` stays
    // untouched here and for EncodeFailed, so callers need the outcome as well.
    if (body.size() > kMaxDownloadBytes) return PictureStore::TooBig;
    // A picture to be shown needs its colours anyway.
    if (!decodedOut) {
        // No result here is not yet a failure: the picture goes on to the full decode below. A
        // failed write does end the attempt, as the other way would write to the same path.
        if (auto jpeg = fromPlanes(body, kJpegQuality)) {
            if (!writeWhole(path, *jpeg, why)) return PictureStore::WriteFailed;
            return PictureStore::Stored;
        }
    }
    DecodeOutcome decoded = decodeImageQuiet(body);
    if (!decoded.image) {
        if (why) *why = decodeFailureText(decoded.failure);
        return decoded.failure == DecodeFailure::TooLarge ? PictureStore::TooBig : PictureStore::NotAPicture;
    }
    auto jpeg = encodeJpeg(*decoded.image, kJpegQuality);
    if (!jpeg) return PictureStore::EncodeFailed;
    if (!writeWhole(path, *jpeg, why)) return PictureStore::WriteFailed;
    // Handed over only after the write succeeded and moved last, because encodeJpeg still needs
    // the pixels. On failure the caller's image stays as it was.
    if (decodedOut) *decodedOut = std::move(*decoded.image);
    return PictureStore::Stored;
}

// For "b.jpg", process 4711 and counter 0 the name is ".b.jpg.korva-tmp-lade-4711-0". The atomic
// counter keeps worker threads apart and the process id keeps running processes apart. Staying in
// the target's folder lets a rename replace the old file in one step.
std::string CatalogueStore::temporaryPath(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path target(path);
    std::string name = "." + target.filename().string() + ".korva-tmp-lade-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1));
    return (target.parent_path() / name).string();
}

const char* CatalogueStore::storeText(PictureStore outcome) {
    // There is no default case, so a compiler can warn when a new outcome has no text yet.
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
