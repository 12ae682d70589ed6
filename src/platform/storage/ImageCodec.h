#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/engine/PixelBytes.h"

namespace korva {

// Pictures wider or taller than this are refused from their header alone, so a
// hostile or broken download cannot make us allocate gigabytes.
inline constexpr int kMaxPictureSide = 8192;

// RGBA8, rows top-down unless decoded with RowOrder::BottomUp,
// rgba.size() == width * height * 4.
struct DecodedImage {
    int width = 0, height = 0;
    PixelBytes rgba;
};

enum class PictureFormat { Unknown, Jpeg, Png };

// Bottom-up is the order textures keep; decoding straight into it saves a
// pass over every row of every catalogue picture.
enum class RowOrder { TopDown, BottomUp };

enum class DecodeFailure { None, Empty, UnknownFormat, TooLarge, Corrupt };

// How large a picture is decoded. It never grows: it shrinks to the smallest
// size that still covers the cover box (what it is shown at) and whose long
// side fits maxSide. Zero means no bound. JPEGs are decoded straight at a
// reduced scale, so a huge picture never needs its full size in memory.
// With Aspect::Stretch the picture is shown stretched to the cover box, so
// each side needs no more pixels than the box has in that direction and the
// proportions may change.
enum class Aspect { Keep, Stretch };

struct DecodeSize {
    int coverWidth = 0, coverHeight = 0;
    int maxSide = 0;
    Aspect aspect = Aspect::Keep;
};

struct DecodeOutcome {
    std::optional<DecodedImage> image;
    DecodeFailure failure = DecodeFailure::None;
    // The picture's own size as it is shown (Exif orientation applied),
    // before any shrinking; 0 when it was refused.
    int sourceWidth = 0, sourceHeight = 0;
};

// By signature only; says nothing about whether the rest is sound.
PictureFormat pictureFormat(std::span<const std::uint8_t> bytes);

// Width and height from the header, without decoding; nullopt when the bytes
// are no JPEG or PNG or the header is broken. Not limited by kMaxPictureSide.
std::optional<std::pair<int, int>> pictureSize(std::span<const std::uint8_t> bytes);

// JPEG or PNG by signature, as cameras and print shops write them: baseline
// or progressive JPEG in colour, grey, CMYK or YCCK, turned as its Exif
// orientation says; any PNG. Always RGBA8. Any fault in the data
// (truncation, bad checksum, garbage) gives nullopt, never a half-filled
// picture. Logs one warning naming the reason on failure.
std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes, RowOrder order = RowOrder::TopDown,
                                        const DecodeSize& size = {});

// Same as decodeImage but silent; the reason is in the outcome.
DecodeOutcome decodeImageQuiet(std::span<const std::uint8_t> bytes, RowOrder order = RowOrder::TopDown,
                               const DecodeSize& size = {});

const char* decodeFailureText(DecodeFailure failure);

// The warning decodeImage writes for a picture it refuses; for callers that
// decode quietly elsewhere and report on the main thread.
void logRefusedPicture(DecodeFailure failure, std::size_t bytes);

// nullopt (and a warning) when the image is inconsistent (size vs. pixel
// count, non-positive or oversized sides) or the quality / level is out of
// range (quality 1..100, zlib level 0..9).
std::optional<std::vector<std::uint8_t>> encodeJpeg(const DecodedImage& image, int quality = 75);
// Adaptive tries every row filter on every row and keeps the smallest;
// Up costs one pass (a picture of smooth areas, as a photo of a room, comes
// out nearly as small).
enum class PngFilter { Adaptive, Up };
std::optional<std::vector<std::uint8_t>> encodePng(const DecodedImage& image, int zlibLevel = 6,
                                                   PngFilter filter = PngFilter::Adaptive);

}  // namespace korva
