/*
 * Turns JPEG and PNG bytes into RGBA pixels and back, using TurboJPEG and libspng. Decoding
 * recognises the format by signature, checks the size in the header against the limit and only
 * then allocates pixels, shrinks them, and sets them in the row order asked for. JPEGs also get
 * their orientation and CMYK colours resolved on the way. The quiet decoder returns its reason as
 * a value and the logging one wraps it. Both encoders first check that sides and pixel count
 * agree, since the later steps rely on it.
 */
#include "platform/storage/ImageCodec.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/engine/Log.h"
#include "platform/storage/ImageCodecMarkers.h"
#include "platform/storage/ImageCodecPixels.h"
#include "platform/storage/TurboJpegHandles.h"

namespace korva {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Ancillary chunks (text, profiles) beyond this are a sign of a hostile file;
// catalogue pictures carry none of that size.
constexpr std::size_t kPngChunkLimit = 16u * 1024u * 1024u;

// Owning the context this way frees it on each early return of decodePng() and encodePng().
struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngDeleter>;

std::uint32_t readBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Reads fixed offsets without a decoder, relying on the caller to have checked the signature. PNG
// numbers are big-endian: the bytes 00 00 02 80 give a width of 640. Zero and anything above the
// int range are refused, so the casts below cannot turn negative.
std::optional<std::pair<int, int>> pngHeaderSize(std::span<const std::uint8_t> bytes) {
    // signature (8), chunk length (4), "IHDR" (4), width (4), height (4)
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    std::uint32_t width = readBigEndian32(bytes.data() + 16);
    std::uint32_t height = readBigEndian32(bytes.data() + 20);
    constexpr auto intMax = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > intMax || height > intMax) return std::nullopt;
    return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

struct JpegHeader {
    int width = 0, height = 0, colourspace = TJCS_RGB;
};

std::optional<JpegHeader> jpegHeader(std::span<const std::uint8_t> bytes) {
    tjhandle tj = threadDecompressor();
    // unsigned long has 32 bits on some platforms, where the cast below would cut off a longer
    // length.
    if (!tj || bytes.size() > std::numeric_limits<unsigned long>::max()) return std::nullopt;
    JpegHeader header;
    int subsampling = 0;
    if (tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &header.width, &header.height,
                            &subsampling, &header.colourspace) != 0) {
        // A handle that failed partway is dropped rather than used for the next picture.
        discardThreadDecompressor();
        return std::nullopt;
    }
    if (header.width <= 0 || header.height <= 0) return std::nullopt;
    return header;
}

std::optional<std::pair<int, int>> jpegHeaderSize(std::span<const std::uint8_t> bytes) {
    auto header = jpegHeader(bytes);
    if (!header) return std::nullopt;
    return std::pair{header->width, header->height};
}

DecodeOutcome failed(DecodeFailure failure) { return DecodeOutcome{std::nullopt, failure}; }

DecodeOutcome decoded(DecodedImage image, int sourceWidth, int sourceHeight) {
    return DecodeOutcome{std::move(image), DecodeFailure::None, sourceWidth, sourceHeight};
}

// The library's smallest scale whose picture still has at least the wanted
// size; its own size when none is smaller.
tjscalingfactor scaleFor(int width, int height, int wantedWidth, int wantedHeight) {
    tjscalingfactor best{1, 1};
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        // The library also offers factors that enlarge, and a picture never grows here.
        if (f.num > f.denom) continue;
        const int w = TJSCALED(width, f), h = TJSCALED(height, f);
        // For a 4000 x 3000 picture wanted at 900 x 600, 1/8 gives 500 x 375 and is too small,
        // while 1/4 gives 1000 x 750 and is the smallest that covers it. shrink() does the
        // remaining step.
        if (w < wantedWidth || h < wantedHeight) continue;
        if (static_cast<long long>(w) * h < static_cast<long long>(TJSCALED(width, best)) * TJSCALED(height, best))
            best = f;
    }
    return best;
}

// Works out the target size as shown, then decodes as stored. Take 4000 x 3000 pixels with
// orientation 6 and a 300 x 300 cover box: shown it is 3000 x 4000, so 300 x 400 is wanted, which
// swaps to 400 x 300 as stored. Scale 1/8 yields 500 x 375, shrink() makes it 400 x 300, and
// orient() turns it to 300 x 400. The source size returned is the shown one, 3000 x 4000.
DecodeOutcome decodeJpeg(std::span<const std::uint8_t> bytes, const JpegHeader& header, RowOrder order,
                         const DecodeSize& size) {
    const JpegMarkers markers = readJpegMarkers(bytes);
    // Orientations 5 to 8 include a quarter turn, so width and height trade places.
    const bool turned = markers.orientation >= 5;
    // The bounds are for the picture as it is shown; the decoder works on it
    // as it is stored.
    const int shownWidth = turned ? header.height : header.width;
    const int shownHeight = turned ? header.width : header.height;
    auto [wantedWidth, wantedHeight] = decodedSize(shownWidth, shownHeight, size);
    if (turned) std::swap(wantedWidth, wantedHeight);
    const tjscalingfactor scale = scaleFor(header.width, header.height, wantedWidth, wantedHeight);

    const bool cmyk = header.colourspace == TJCS_CMYK || header.colourspace == TJCS_YCCK;
    // Sized by the scale chosen, not by the header, so a strongly reduced picture needs only the
    // reduced buffer.
    DecodedImage image;
    image.width = TJSCALED(header.width, scale);
    image.height = TJSCALED(header.height, scale);
    // Most pictures need nothing after the library: those go straight into
    // the row order asked for.
    const bool direct =
        !cmyk && markers.orientation == 1 && image.width == wantedWidth && image.height == wantedHeight;
    image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    // A truncated or damaged file is only a warning to libjpeg (it fills the
    // rest with grey); TurboJPEG reports that as a failure, and stopping at the
    // first warning saves decoding the rest of a file we refuse anyway.
    const int flags = TJFLAG_STOPONWARNING | (direct && order == RowOrder::BottomUp ? TJFLAG_BOTTOMUP : 0);
    // CMYK and YCCK come out only as CMYK; the colours are ours to make.
    if (tjDecompress2(threadDecompressor(), bytes.data(), static_cast<unsigned long>(bytes.size()), image.rgba.data(),
                      image.width, 0, image.height, cmyk ? TJPF_CMYK : TJPF_RGBA, flags) != 0) {
        discardThreadDecompressor();
        return failed(DecodeFailure::Corrupt);
    }
    if (direct) return decoded(std::move(image), shownWidth, shownHeight);

    // The order of these steps matters. The later ones work on RGBA, so the colours come first.
    // The wanted size is in stored orientation, so shrinking precedes turning. The flip comes
    // last, because flipping before a quarter turn would mirror the wrong axis.
    if (cmyk) cmykToRgba(image.rgba, markers.adobe);
    if (image.width != wantedWidth || image.height != wantedHeight) image = shrink(image, wantedWidth, wantedHeight);
    image = orient(std::move(image), markers.orientation);
    if (order == RowOrder::BottomUp) flipRows(image);
    return decoded(std::move(image), shownWidth, shownHeight);
}

DecodeOutcome decodePng(std::span<const std::uint8_t> bytes, RowOrder order, const DecodeSize& size) {
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) return failed(DecodeFailure::Corrupt);
    // The limits are set before the data is handed over, so they already apply when the header is
    // parsed.
    spng_set_image_limits(ctx.get(), kMaxPictureSide, kMaxPictureSide);
    spng_set_chunk_limits(ctx.get(), kPngChunkLimit, kPngChunkLimit);
    if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) return failed(DecodeFailure::Corrupt);

    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return failed(DecodeFailure::Corrupt);
    std::size_t length = 0;
    // The size is for RGBA8 output whatever the file holds, so palette, grey and 16-bit pictures
    // all end up with four bytes per pixel.
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length) != 0) return failed(DecodeFailure::Corrupt);

    DecodedImage image;
    image.width = static_cast<int>(ihdr.width);
    image.height = static_cast<int>(ihdr.height);
    // Keeps the DecodedImage rule that the buffer is exactly width * height * 4 bytes.
    if (length != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return failed(DecodeFailure::Corrupt);
    image.rgba.resize(length);
    // SPNG_DECODE_TRNS turns a transparency chunk into alpha; without it such pixels would come
    // out opaque.
    if (spng_decode_image(ctx.get(), image.rgba.data(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
        return failed(DecodeFailure::Corrupt);
    // The pixels can be complete while the file is not: read on to IEND so a
    // download cut short is not stored as a good picture.
    if (spng_decode_chunks(ctx.get()) != 0) return failed(DecodeFailure::Corrupt);
    // Saved now because shrinking replaces the image and its sides.
    const int sourceWidth = image.width, sourceHeight = image.height;
    // PNG has no reduced decode: the full picture lives only until it is shrunk.
    auto [width, height] = decodedSize(image.width, image.height, size);
    if (width != image.width || height != image.height) image = shrink(image, width, height);
    if (order == RowOrder::BottomUp) flipRows(image);
    return decoded(std::move(image), sourceWidth, sourceHeight);
}

// The encoders get bare pointers and read as many pixels as the sides claim, so a short buffer
// would be read past its end. The sides are bounded before the product is formed: at most 8192 *
// 8192 * 4 = 268435456 bytes.
bool isEncodable(const DecodedImage& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    if (image.width > kMaxPictureSide || image.height > kMaxPictureSide) return false;
    return image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

std::string sizeText(const DecodedImage& image) {
    return std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
           std::to_string(image.rgba.size()) + " bytes";
}

}  // namespace

PictureFormat pictureFormat(std::span<const std::uint8_t> bytes) {
    // The length is tested first, so input shorter than a signature ends as Unknown.
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return PictureFormat::Jpeg;
    if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0)
        return PictureFormat::Png;
    return PictureFormat::Unknown;
}

// Gives the size as stored. A 4000 x 3000 JPEG with orientation 6 gives 4000 x 3000 here, whereas
// decoding reports its source size as 3000 x 4000.
std::optional<std::pair<int, int>> pictureSize(std::span<const std::uint8_t> bytes) {
    switch (pictureFormat(bytes)) {
        case PictureFormat::Jpeg: return jpegHeaderSize(bytes);
        case PictureFormat::Png: return pngHeaderSize(bytes);
        case PictureFormat::Unknown: break;
    }
    return std::nullopt;
}

const char* decodeFailureText(DecodeFailure failure) {
    switch (failure) {
        case DecodeFailure::None: return "none";
        case DecodeFailure::Empty: return "no data";
        case DecodeFailure::UnknownFormat: return "neither JPEG nor PNG";
        // Spells out kMaxPictureSide and has to change along with it.
        case DecodeFailure::TooLarge: return "larger than 8192 x 8192";
        case DecodeFailure::Corrupt: return "corrupt or truncated data";
    }
    return "?";
}

// Runs the cheap checks first: empty, signature, header, size, and only then the pixels. A side of
// exactly 8192 passes and 8193 is TooLarge, while a header that cannot be read or has a zero side
// is Corrupt.
DecodeOutcome decodeImageQuiet(std::span<const std::uint8_t> bytes, RowOrder order, const DecodeSize& size) {
    if (bytes.empty()) return failed(DecodeFailure::Empty);
    PictureFormat format = pictureFormat(bytes);
    if (format == PictureFormat::Unknown) return failed(DecodeFailure::UnknownFormat);

    if (format == PictureFormat::Png) {
        auto pngSize = pngHeaderSize(bytes);
        if (!pngSize) return failed(DecodeFailure::Corrupt);
        if (pngSize->first > kMaxPictureSide || pngSize->second > kMaxPictureSide) return failed(DecodeFailure::TooLarge);
        return decodePng(bytes, order, size);
    }
    auto header = jpegHeader(bytes);
    if (!header) return failed(DecodeFailure::Corrupt);
    if (header->width > kMaxPictureSide || header->height > kMaxPictureSide) return failed(DecodeFailure::TooLarge);
    // Passes on the header already parsed. decodeJpeg() does not test its decompressor handle and
    // relies on jpegHeader() having succeeded just before.
    return decodeJpeg(bytes, *header, order, size);
}

void logRefusedPicture(DecodeFailure failure, std::size_t bytes) {
    Log::warning(std::string("decodeImage: picture refused (") + decodeFailureText(failure) + ", " +
                 std::to_string(bytes) + " bytes)");
}

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes, RowOrder order, const DecodeSize& size) {
    DecodeOutcome outcome = decodeImageQuiet(bytes, order, size);
    if (!outcome.image) logRefusedPicture(outcome.failure, bytes.size());
    // A member is not moved implicitly on return, so without std::move the whole pixel buffer
    // would be copied.
    return std::move(outcome.image);
}

// JPEG has no alpha, so the fourth byte of each pixel is ignored. TJSAMP_420 halves the colour
// resolution in both directions, and the buffer size has to be computed for the same subsampling
// as the encoding.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const DecodedImage& image, int quality) {
    if (!isEncodable(image) || quality < 1 || quality > 100) {
        Log::warning("encodeJpeg: refused (" + sizeText(image) + ", quality " + std::to_string(quality) + ")");
        return std::nullopt;
    }
    tjhandle tj = threadCompressor();
    if (!tj) {
        Log::warning("encodeJpeg: no encoder");
        return std::nullopt;
    }
    // Encode straight into a buffer of the worst-case size so TurboJPEG never
    // reallocates behind our back.
    std::vector<std::uint8_t> out(tjBufSize(image.width, image.height, TJSAMP_420));
    unsigned char* target = out.data();
    // Goes in as the room available and comes back as the bytes written, hence the resize at the
    // end.
    unsigned long length = static_cast<unsigned long>(out.size());
    if (tjCompress2(tj, image.rgba.data(), image.width, 0, image.height, TJPF_RGBA, &target, &length, TJSAMP_420,
                    quality, TJFLAG_NOREALLOC) != 0) {
        // The message belongs to the handle, so it is read before the handle is discarded.
        Log::warning(std::string("encodeJpeg: ") + tjGetErrorStr2(tj));
        discardThreadCompressor();  // as with the decoder: no half-used handle
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::optional<std::vector<std::uint8_t>> encodePng(const DecodedImage& image, int zlibLevel, PngFilter filter) {
    if (!isEncodable(image) || zlibLevel < 0 || zlibLevel > 9) {
        Log::warning("encodePng: refused (" + sizeText(image) + ", level " + std::to_string(zlibLevel) + ")");
        return std::nullopt;
    }
    SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) {
        Log::warning("encodePng: no encoder");
        return std::nullopt;
    }
    // Makes the encoder collect its output in memory, which spng_get_png_buffer() hands over
    // below.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, zlibLevel);
    // Adaptive needs no call, because the library's default leaves all filters open.
    if (filter == PngFilter::Up) spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    // Eight bits with alpha is exactly the layout of DecodedImage, so SPNG_FMT_PNG takes the
    // pixels as they are. The fields left at zero mean standard compression and filtering without
    // interlacing.
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int rc = spng_set_ihdr(ctx.get(), &ihdr);
    // Encodes only if the header was accepted, so rc keeps the first error. SPNG_ENCODE_FINALIZE
    // also writes the closing chunk.
    if (rc == 0)
        rc = spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (rc != 0) {
        Log::warning(std::string("encodePng: ") + spng_strerror(rc));
        return std::nullopt;
    }
    std::size_t length = 0;
    int error = 0;
    // Ownership of the buffer passes to this function, which copies it into the vector and
    // releases it with free().
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer) {
        Log::warning(std::string("encodePng: ") + spng_strerror(error));
        return std::nullopt;
    }
    auto* begin = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> out(begin, begin + length);
    std::free(buffer);
    return out;
}

}  // namespace korva
