/*
 * Walks the segments at the start of a JPEG and picks out two facts the pixel decoder needs: an
 * Adobe marker and the Exif orientation. Each segment's length leads to the next one, and the
 * first Exif block is handed to a small TIFF reader. Lengths and offsets come from the file, so
 * they are checked against the data before use, and whatever does not fit leaves the defaults or
 * earlier findings in place.
 */
#include "platform/storage/ImageCodecMarkers.h"

#include <cstddef>
#include <cstring>

namespace korva {
namespace {

constexpr std::uint8_t kStartOfScan = 0xDA, kEndOfImage = 0xD9, kApp1 = 0xE1, kApp14 = 0xEE;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

// Takes the length explicitly because "Exif\0\0" contains NULs, at which a string function would
// stop.
bool startsWith(std::span<const std::uint8_t> data, const char* prefix, std::size_t length) {
    return data.size() >= length && std::memcmp(data.data(), prefix, length) == 0;
}

// A TIFF structure as Exif embeds it, in either byte order.
class TiffReader {
public:
    explicit TiffReader(std::span<const std::uint8_t> tiff) : tiff_(tiff) {}

    // Sets the byte order first, since each later read depends on it. With "II" and a directory
    // offset of 8, the entry count is at 8 and the first entry at 10, each entry being 12 bytes
    // long.
    int orientation() const {
        if (tiff_.size() < 8) return 1;
        if (startsWith(tiff_, "II", 2)) {
            bigEndian_ = false;
        } else if (startsWith(tiff_, "MM", 2)) {
            bigEndian_ = true;
        } else {
            return 1;
        }
        if (read16(2) != 42) return 1;
        std::size_t ifd = read32(4);
        if (ifd + 2 > tiff_.size()) return 1;
        std::size_t count = read16(ifd);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t entry = ifd + 2 + i * 12;
            // The count comes from the file and may promise more entries than there are.
            if (entry + 12 > tiff_.size()) return 1;
            if (read16(entry) != kOrientationTag) continue;
            if (read16(entry + 2) != kTypeShort || read32(entry + 4) != 1) return 1;
            // A single short sits in the first two bytes of the value field.
            int value = read16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
        return 1;
    }

private:
    // Does no bounds check; callers make sure the bytes exist.
    std::uint32_t read16(std::size_t at) const {
        std::uint32_t a = tiff_[at], b = tiff_[at + 1];
        return bigEndian_ ? (a << 8) | b : (b << 8) | a;
    }
    std::uint32_t read32(std::size_t at) const {
        // The more significant half comes first only in big-endian data: little-endian 08 00 00 00
        // gives low 8 and high 0.
        std::uint32_t high = read16(bigEndian_ ? at : at + 2), low = read16(bigEndian_ ? at + 2 : at);
        return (high << 16) | low;
    }

    std::span<const std::uint8_t> tiff_;
    mutable bool bigEndian_ = false;
};

}  // namespace

JpegMarkers readJpegMarkers(std::span<const std::uint8_t> bytes) {
    JpegMarkers found;
    bool sawExif = false;
    std::size_t at = 2;  // after SOI
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) break;
        std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            at += 2;
            continue;
        }
        // The length includes its own two bytes but not the marker: 16 means 14 bytes of content
        // and the next marker 18 bytes on. Below 2 the content size would wrap around.
        std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size()) break;
        std::span<const std::uint8_t> segment = bytes.subspan(at + 4, length - 2);
        if (marker == kApp14 && startsWith(segment, "Adobe", 5)) found.adobe = true;
        // The first Exif block is the camera's; later ones are thumbnails or
        // copies that editors left behind.
        if (marker == kApp1 && !sawExif && startsWith(segment, "Exif\0\0", 6)) {
            // Set even if the block turns out unreadable, so a later one is not consulted instead.
            sawExif = true;
            found.orientation = TiffReader(segment.subspan(6)).orientation();
        }
        at += 2 + length;
    }
    return found;
}

}  // namespace korva
