// The JPEGs cameras and print departments write, and pictures far larger
// than they are shown.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdio>
#include <jpeglib.h>

#include <array>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/storage/ImageCodec.h"

using namespace korva;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

// Four 16 x 16 quadrants, each a colour that CMYK can say exactly.
struct Quadrants {
    Rgb topLeft, topRight, bottomLeft, bottomRight;
};
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGrey{127, 127, 127}, kOrange{255, 127, 0};
const Quadrants kColours{kRed, kBlue, kGrey, kOrange};
// The same colours as ink: c, m, y, k.
const std::array<std::array<int, 4>, 4> kInks{{{0, 255, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 128}, {0, 128, 255, 0}}};

int quadrantOf(int x, int y, int width, int height) { return (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0); }

Bytes pixels(int width, int height, int channels, const auto& colourOf) {
    Bytes out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto c = colourOf(quadrantOf(x, y, width, height));
            for (int i = 0; i < channels; ++i) out.push_back(static_cast<std::uint8_t>(c[static_cast<std::size_t>(i)]));
        }
    return out;
}

Rgb rgbOf(int quadrant) {
    const Rgb* all[] = {&kColours.topLeft, &kColours.topRight, &kColours.bottomLeft, &kColours.bottomRight};
    return *all[quadrant];
}

Bytes turboJpeg(int pixelFormat, int subsampling, int flags, const Bytes& source, int width, int height) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj, source.data(), width, 0, height, pixelFormat, &out, &size, subsampling, 95, flags);
    EXPECT_EQ(rc, 0) << tjGetErrorStr2(tj);
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

Bytes rgbJpeg(int subsampling, int flags, int width = 32, int height = 32) {
    return turboJpeg(TJPF_RGB, subsampling, flags, pixels(width, height, 3, rgbOf), width, height);
}

Bytes greyJpeg() {
    Bytes grey = pixels(32, 32, 1, [](int q) { return std::array<int, 1>{q * 80}; });
    return turboJpeg(TJPF_GRAY, TJSAMP_GRAY, 0, grey, 32, 32);
}

// Image editors store ink inverted (255: none) and say so with the Adobe
// segment; TurboJPEG writes CMYK as YCCK with that segment.
Bytes ycckJpeg() {
    Bytes cmyk = pixels(32, 32, 4, [](int q) {
        auto ink = kInks[static_cast<std::size_t>(q)];
        for (int& v : ink) v = 255 - v;
        return ink;
    });
    return turboJpeg(TJPF_CMYK, TJSAMP_444, 0, cmyk, 32, 32);
}

// Plain CMYK, inverted with the Adobe segment or as straight ink without.
Bytes cmykJpeg(bool adobe) {
    Bytes cmyk = pixels(32, 32, 4, [adobe](int q) {
        auto ink = kInks[static_cast<std::size_t>(q)];
        if (adobe)
            for (int& v : ink) v = 255 - v;
        return ink;
    });
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 32;
    c.image_height = 32;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_CMYK);
    c.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (JDIMENSION y = 0; y < c.image_height; ++y) {
        JSAMPROW row = &cmyk[y * 32 * 4];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

bool hasAdobeSegment(const Bytes& jpeg) {
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xEE && std::string(jpeg.begin() + i + 4, jpeg.begin() + i + 9) == "Adobe")
            return true;
    return false;
}

int colourspaceOf(const Bytes& jpeg) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = -1;
    tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs);
    tjDestroy(tj);
    return cs;
}

Rgb at(const DecodedImage& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    EXPECT_EQ(p[3], 255);
    return {p[0], p[1], p[2]};
}

void expectNear(const Rgb& got, const Rgb& want, int tolerance, const std::string& where) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << where << " channel " << i;
}

// Colours at the centres of the four quadrants, rows top-down.
void expectQuadrants(const DecodedImage& image, const Quadrants& q, int tolerance, const std::string& name) {
    const int w = image.width, h = image.height;
    expectNear(at(image, w / 4, h / 4), q.topLeft, tolerance, name + " top left");
    expectNear(at(image, 3 * w / 4, h / 4), q.topRight, tolerance, name + " top right");
    expectNear(at(image, w / 4, 3 * h / 4), q.bottomLeft, tolerance, name + " bottom left");
    expectNear(at(image, 3 * w / 4, 3 * h / 4), q.bottomRight, tolerance, name + " bottom right");
}

// An APP1 Exif block with one IFD entry, orientation, in either byte order,
// put right after SOI as cameras do.
Bytes withOrientation(Bytes jpeg, int orientation, bool bigEndian, bool cutShort = false) {
    auto u16 = [bigEndian](int v) {
        return bigEndian ? Bytes{std::uint8_t(v >> 8), std::uint8_t(v)} : Bytes{std::uint8_t(v), std::uint8_t(v >> 8)};
    };
    auto u32 = [&](int v) {
        Bytes high = u16(v >> 16), low = u16(v & 0xFFFF);
        Bytes out = bigEndian ? high : low;
        Bytes rest = bigEndian ? low : high;
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    Bytes tiff = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    for (const Bytes& part : {u16(42), u32(8), u16(1), u16(0x0112), u16(3), u32(1), u16(orientation), u16(0), u32(0)})
        tiff.insert(tiff.end(), part.begin(), part.end());
    if (cutShort) tiff.resize(14);  // the entry count promises an entry that is not there
    Bytes segment{'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const std::size_t length = segment.size() + 2;
    Bytes app1{0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)};
    app1.insert(app1.end(), segment.begin(), segment.end());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

class ImageCodecKinds : public ::testing::Test {
protected:
    void SetUp() override { Log::setSink(nullptr); }
};

TEST_F(ImageCodecKinds, EveryKindOfJpegDecodesToItsColoursAndIsStoredAsRgbJpeg) {
    const Quadrants greys{{0, 0, 0}, {80, 80, 80}, {160, 160, 160}, {240, 240, 240}};
    struct Case {
        std::string name;
        Bytes jpeg;
        int colourspace;
        Quadrants want;
    };
    const std::vector<Case> cases = {
        {"baseline 4:2:0", rgbJpeg(TJSAMP_420, 0), TJCS_YCbCr, kColours},
        {"baseline 4:4:4", rgbJpeg(TJSAMP_444, 0), TJCS_YCbCr, kColours},
        {"progressive", rgbJpeg(TJSAMP_420, TJFLAG_PROGRESSIVE), TJCS_YCbCr, kColours},
        {"grayscale", greyJpeg(), TJCS_GRAY, greys},
        {"YCCK, Adobe, inverted", ycckJpeg(), TJCS_YCCK, kColours},
        {"CMYK, Adobe, inverted", cmykJpeg(true), TJCS_CMYK, kColours},
        {"CMYK without Adobe, not inverted", cmykJpeg(false), TJCS_CMYK, kColours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(colourspaceOf(c.jpeg), c.colourspace) << "the fixture is not what it claims";
        const bool needsAdobe = c.name.find(", Adobe") != std::string::npos;
        if (c.colourspace == TJCS_CMYK || c.colourspace == TJCS_YCCK) {
            ASSERT_EQ(hasAdobeSegment(c.jpeg), needsAdobe);
        }

        DecodeOutcome outcome = decodeImageQuiet(c.jpeg);
        ASSERT_TRUE(outcome.image.has_value()) << decodeFailureText(outcome.failure);
        ASSERT_EQ(outcome.image->width, 32);
        ASSERT_EQ(outcome.image->height, 32);
        expectQuadrants(*outcome.image, c.want, 6, c.name);

        // What the catalogue keeps of it: an ordinary colour JPEG at 75.
        auto stored = encodeJpeg(*outcome.image, 75);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(colourspaceOf(*stored), TJCS_YCbCr);
        auto again = decodeImage(*stored);
        ASSERT_TRUE(again.has_value());
        expectQuadrants(*again, c.want, 10, c.name + " stored");
    }
}

TEST_F(ImageCodecKinds, ExifOrientationTurnsThePictureAsItWasTaken) {
    // Stored 32 x 16: red, blue over grey, orange. Each row: the corners as
    // they must be shown.
    struct Case {
        int orientation;
        bool bigEndian;
        int width, height;
        Quadrants shown;
    };
    const Case cases[] = {
        {1, true, 32, 16, {kRed, kBlue, kGrey, kOrange}},
        {2, false, 32, 16, {kBlue, kRed, kOrange, kGrey}},
        {3, true, 32, 16, {kOrange, kGrey, kBlue, kRed}},
        {4, false, 32, 16, {kGrey, kOrange, kRed, kBlue}},
        {5, true, 16, 32, {kRed, kGrey, kBlue, kOrange}},
        {6, true, 16, 32, {kGrey, kRed, kOrange, kBlue}},
        {6, false, 16, 32, {kGrey, kRed, kOrange, kBlue}},
        {7, false, 16, 32, {kOrange, kBlue, kGrey, kRed}},
        {8, true, 16, 32, {kBlue, kOrange, kRed, kGrey}},
        {9, true, 32, 16, {kRed, kBlue, kGrey, kOrange}},  // no such orientation: as stored
    };
    const Bytes stored = rgbJpeg(TJSAMP_444, 0, 32, 16);
    for (const Case& c : cases) {
        const std::string name = "orientation " + std::to_string(c.orientation) + (c.bigEndian ? " MM" : " II");
        auto image = decodeImage(withOrientation(stored, c.orientation, c.bigEndian));
        ASSERT_TRUE(image.has_value()) << name;
        ASSERT_EQ(std::pair(image->width, image->height), std::pair(c.width, c.height)) << name;
        expectQuadrants(*image, c.shown, 8, name);
    }

    // A broken Exif block changes nothing, and the rest of the picture still counts.
    auto broken = decodeImage(withOrientation(stored, 6, true, /*cutShort*/ true));
    ASSERT_TRUE(broken.has_value());
    EXPECT_EQ(broken->width, 32);
    expectQuadrants(*broken, kColours, 8, "cut Exif");

    // Turned, bounded and bottom-up at once, as a texture asks: the bound is
    // for the picture as shown, and the rows run from the bottom.
    DecodeOutcome texture = decodeImageQuiet(withOrientation(stored, 6, false), RowOrder::BottomUp, {.maxSide = 16});
    ASSERT_TRUE(texture.image.has_value());
    EXPECT_EQ(std::pair(texture.image->width, texture.image->height), std::pair(8, 16));
    EXPECT_EQ(std::pair(texture.sourceWidth, texture.sourceHeight), std::pair(16, 32));
    expectQuadrants(*texture.image, {kOrange, kBlue, kGrey, kRed}, 12, "turned texture, rows bottom-up");
}

// The segments before the scan come from the network too: every byte of an
// Exif block and its neighbours, set to the values that break lengths and
// offsets worst, and every cut of it, gives a picture or a reason, never a
// read beyond the bytes (the sanitizer build watches that), and leaves the
// decoder fit for the next picture.
TEST_F(ImageCodecKinds, DamagedSegmentsBeforeTheScanAreReadSafely) {
    const Bytes good = withOrientation(rgbJpeg(TJSAMP_444, 0, 16, 16), 6, true);
    const std::size_t header = 2 + 4 + 6 + 26 + 24;  // SOI, APP1 with Exif, and the start of JFIF
    int decoded = 0, refused = 0;
    for (std::size_t i = 2; i < header; ++i) {
        for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            Bytes bad = good;
            bad[i] = value;
            DecodeOutcome outcome = decodeImageQuiet(bad);
            (outcome.image ? decoded : refused) += 1;
            // A refused picture must not break the decoder for the next one.
            ASSERT_TRUE(decodeImageQuiet(good).image.has_value()) << "after byte " << i << " = " << int(value);
            if (outcome.image) {
                EXPECT_EQ(outcome.image->rgba.size(), 16u * 16u * 4u) << "byte " << i;
            }
        }
    }
    for (std::size_t keep = 0; keep < header; ++keep) {
        DecodeOutcome outcome = decodeImageQuiet(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep)));
        EXPECT_FALSE(outcome.image.has_value()) << "cut at " << keep;
        EXPECT_NE(outcome.failure, DecodeFailure::None);
        ASSERT_TRUE(decodeImageQuiet(good).image.has_value()) << "after a cut at " << keep;
    }
    // Damage inside the Exif block mostly leaves a picture that decodes as stored.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

// Red rises from left to right, green from top to bottom.
DecodedImage ramp(int width, int height) {
    DecodedImage image{width, height, PixelBytes(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>((x * 2 + 1) * 255 / (2 * width));
            p[1] = static_cast<std::uint8_t>((y * 2 + 1) * 255 / (2 * height));
            p[2] = 60;
            p[3] = 255;
        }
    return image;
}

TEST_F(ImageCodecKinds, LargePicturesDecodeAtAboutTheSizeTheyAreShown) {
    const DecodedImage wide = ramp(4096, 2048);
    const Bytes jpeg = *encodeJpeg(wide, 90);
    const Bytes png = *encodePng(wide, 1);
    struct Case {
        std::string name;
        DecodeSize size;
        int width, height;
    };
    const Case cases[] = {
        {"own size", {}, 4096, 2048},
        {"grid cell 400 x 400: covered, never narrower", {.coverWidth = 400, .coverHeight = 400}, 800, 400},
        {"category cell 1000 x 400", {.coverWidth = 1000, .coverHeight = 400}, 1000, 500},
        {"texture: long side at most 2048", {.maxSide = 2048}, 2048, 1024},
        {"texture limit wins over a cover box", {.coverWidth = 4000, .coverHeight = 4000, .maxSide = 1024}, 1024, 512},
        {"never larger than itself", {.coverWidth = 9000, .coverHeight = 9000}, 4096, 2048},
        {"odd target", {.coverWidth = 333}, 333, 167},
        {"stretched into a cell of 1000 x 400", {.coverWidth = 1000, .coverHeight = 400, .aspect = Aspect::Stretch},
         1000, 400},
        {"stretched, one side already small enough", {.coverWidth = 1000, .coverHeight = 3000, .aspect = Aspect::Stretch},
         1000, 2048},
        {"stretched and limited", {.coverWidth = 3000, .coverHeight = 1500, .maxSide = 1000, .aspect = Aspect::Stretch},
         1000, 500},
    };
    for (const auto& bytes : {jpeg, png}) {
        const std::string format = pictureFormat(bytes) == PictureFormat::Png ? "PNG " : "JPEG ";
        for (const Case& c : cases) {
            SCOPED_TRACE(format + c.name);
            DecodeOutcome outcome = decodeImageQuiet(bytes, RowOrder::TopDown, c.size);
            ASSERT_TRUE(outcome.image.has_value());
            const DecodedImage& image = *outcome.image;
            ASSERT_EQ(std::pair(image.width, image.height), std::pair(c.width, c.height));
            ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(c.width) * c.height * 4);
            EXPECT_EQ(std::pair(outcome.sourceWidth, outcome.sourceHeight), std::pair(4096, 2048));
            // The whole picture, smaller: the ramps run across the new size.
            for (auto [fx, fy] : {std::pair{0.1, 0.2}, std::pair{0.5, 0.5}, std::pair{0.9, 0.8}}) {
                const int x = static_cast<int>(fx * c.width), y = static_cast<int>(fy * c.height);
                const Rgb want{(x * 2 + 1) * 255 / (2 * c.width), (y * 2 + 1) * 255 / (2 * c.height), 60};
                expectNear(at(image, x, y), want, 4, "at " + std::to_string(x) + "," + std::to_string(y));
            }
        }
    }
}

TEST_F(ImageCodecKinds, ShrinkingKeepsTransparentEdgesFromDarkening) {
    // Left half opaque white, right half wholly transparent black.
    DecodedImage image{4, 1, PixelBytes{255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}};
    auto smaller = decodeImage(*encodePng(image), RowOrder::TopDown, {.maxSide = 1});
    ASSERT_TRUE(smaller.has_value());
    ASSERT_EQ(smaller->width, 1);
    EXPECT_EQ(std::vector<int>(smaller->rgba.begin(), smaller->rgba.end()), (std::vector<int>{255, 255, 255, 128}));
}

}  // namespace
