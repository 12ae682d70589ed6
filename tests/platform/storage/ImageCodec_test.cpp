/*
 * Checks picture encoding and decoding by building inputs in memory, breaking them in known ways
 * and comparing what comes back. Synthetic pictures go through the encoders and the decoder, and
 * raw TurboJPEG calls act as a second opinion where a round trip could hide a mistake made on both
 * sides. Headers patched to claim another size exercise the limits without large pixel buffers on
 * the encoding side. Failures are read from the quiet decoder's outcome or, for the logging
 * variant, from a log watch that has to exist before the decode.
 */
#include "platform/storage/ImageCodec.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/engine/Log.h"

using namespace korva;
using korva::test::LogWatch;

namespace {

// Ends in a slash so that a fixture's file name can be appended directly.
const std::string kPictures = std::string(KORVA_TEST_DATA) + "/pictures/";

// Red runs 0 to 255 from left to right and green from top to bottom, a smooth picture that
// survives lossy coding well. With width 16, x = 7 gives 7 * 255 / 15 = 119 and x = 15 gives 255.
// The max(1, ...) keeps a side of one pixel from dividing by zero.
DecodedImage gradient(int width, int height) {
    DecodedImage image{width, height, PixelBytes(static_cast<std::size_t>(width) * height * 4, 0)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = 128;
            p[3] = 255;
        }
    return image;
}

// The same seed gives the same bytes, so a failing case can be repeated. Alpha is random too,
// which exact comparisons rely on to notice a changed alpha channel.
DecodedImage noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    DecodedImage image{width, height, PixelBytes(static_cast<std::size_t>(width) * height * 4, 0)};
    for (auto& byte : image.rgba) byte = static_cast<std::uint8_t>(random());
    return image;
}

// Averages over all four channels, so matching alpha dilutes the result: colour bytes each off by
// 8 with equal alpha give 6.0. The loop is bounded by a alone, so b must hold at least as many
// bytes; callers compare the sizes first.
double meanAbsoluteError(const DecodedImage& a, const DecodedImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / static_cast<double>(a.rgba.size());
}

// A JPEG made with the raw library in BGR order, so the decoder's channel
// order is checked against something it did not write itself.
std::vector<std::uint8_t> rawJpegBgr(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {b, g, r});
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Pitch 0 means tightly packed rows. The null out pointer makes the library allocate the
    // buffer, so the bytes are copied into a vector before tjFree releases it. Without chroma
    // subsampling and at quality 90 the flat colour stays close to its input.
    tjCompress2(tj, pixels.data(), width, 0, height, TJPF_BGR, &out, &size, TJSAMP_444, 90, 0);
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the high byte first: 8193 is 0x00002001 and becomes 00 00 20 01.
void putBigEndian32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8), p[3] = std::uint8_t(v);
}

// A valid PNG whose IHDR claims another size (with a matching CRC, so only
// the size is wrong).
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height) {
    // The 8-byte signature and the 4-byte chunk length put the IHDR type at offset 12, the width
    // at 16, the height at 20 and the CRC at 29. The CRC covers the type and 13 data bytes, 17 in
    // all, so it has to be computed after both sizes are written.
    auto bytes = *encodePng(gradient(4, 4));
    putBigEndian32(&bytes[16], width);
    putBigEndian32(&bytes[20], height);
    putBigEndian32(&bytes[29], crc32(&bytes[12], 17));
    return bytes;
}

// A valid JPEG whose frame header claims another size.
std::vector<std::uint8_t> jpegClaiming(int width, int height) {
    auto bytes = *encodeJpeg(gradient(16, 16));
    // Starts after the two-byte start marker, and the bound i + 8 keeps the last patched byte
    // inside the file.
    for (std::size_t i = 2; i + 8 < bytes.size(); ++i) {
        // C0 marks a baseline frame and C2 a progressive one. After the marker come two length
        // bytes and one precision byte, then height before width, each in two bytes with the high
        // one first: 60000 is written as EA 60. JPEG has no header checksum to update.
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = std::uint8_t(height >> 8), bytes[i + 6] = std::uint8_t(height);
            bytes[i + 7] = std::uint8_t(width >> 8), bytes[i + 8] = std::uint8_t(width);
            return bytes;
        }
    }
    ADD_FAILURE() << "no frame header";
    return bytes;
}

class ImageCodecTest : public ::testing::Test {
protected:
    // Runs before each test body, so a LogWatch created in a test comes after this reset.
    void SetUp() override { Log::setSink(nullptr); }
};

TEST_F(ImageCodecTest, PngRoundTripIsExactIncludingAlpha) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{1286, 194}}) {
        DecodedImage original = noise(w, h, static_cast<unsigned>(w * 31 + h));
        // Levels 0 and 9 are the ends of the accepted range. The level may change the file's size
        // but must not change a single pixel.
        for (int level : {0, 6, 9}) {
            auto png = encodePng(original, level);
            ASSERT_TRUE(png.has_value());
            EXPECT_EQ(pictureFormat(*png), PictureFormat::Png);
            EXPECT_EQ(pictureSize(*png), std::pair(w, h));
            auto decoded = decodeImage(*png);
            ASSERT_TRUE(decoded.has_value()) << w << "x" << h << " level " << level;
            EXPECT_EQ(decoded->width, w);
            EXPECT_EQ(decoded->height, h);
            EXPECT_EQ(decoded->rgba, original.rgba);
        }
    }
}

TEST_F(ImageCodecTest, JpegRoundTripKeepsSizeAndPicture) {
    // 13 x 7 is no multiple of the JPEG block size, so the padding of partial blocks at the right
    // and bottom edges is covered as well.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{13, 7}, std::pair{1286, 194}}) {
        DecodedImage original = gradient(w, h);
        auto jpeg = encodeJpeg(original);
        ASSERT_TRUE(jpeg.has_value());
        EXPECT_EQ(pictureFormat(*jpeg), PictureFormat::Jpeg);
        EXPECT_EQ(pictureSize(*jpeg), std::pair(w, h));
        auto decoded = decodeImage(*jpeg);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->width, w);
        ASSERT_EQ(decoded->height, h);
        EXPECT_LT(meanAbsoluteError(*decoded, original), 8.0) << w << "x" << h;
        // Starting at 3 and stepping by 4 visits just the alpha bytes. JPEG carries no alpha, so
        // the decoder has to fill in 255 itself.
        for (std::size_t i = 3; i < decoded->rgba.size(); i += 4) ASSERT_EQ(decoded->rgba[i], 255);
    }
}

// Textures keep rows bottom-up; asking the decoder for that order must give
// the very same pixels with the rows reversed, odd heights and one row too.
TEST_F(ImageCodecTest, BottomUpDecodeIsTheTopDownPictureWithRowsReversed) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 1}, std::pair{13, 7}, std::pair{194, 400}}) {
        DecodedImage original = noise(w, h, static_cast<unsigned>(w + h));
        // JPEG loses detail, but both decodes start from the same bytes, so exact equality can be
        // demanded for it too.
        for (const auto& bytes : {*encodePng(original), *encodeJpeg(original)}) {
            auto topDown = decodeImage(bytes);
            auto bottomUp = decodeImage(bytes, RowOrder::BottomUp);
            ASSERT_TRUE(topDown && bottomUp);
            ASSERT_EQ(bottomUp->width, w);
            ASSERT_EQ(bottomUp->height, h);
            // Equal sizes must be settled first, because the row comparison below walks both
            // buffers by offsets. For 13 x 7 a row is 52 bytes, and bottom-up row 0 is matched
            // with top-down row 6.
            ASSERT_EQ(bottomUp->rgba.size(), topDown->rgba.size());
            const std::size_t row = static_cast<std::size_t>(w) * 4;
            for (int y = 0; y < h; ++y)
                ASSERT_TRUE(std::equal(bottomUp->rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                                       bottomUp->rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                                       topDown->rgba.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * row)))
                    << w << "x" << h << " row " << y << (pictureFormat(bytes) == PictureFormat::Png ? " PNG" : " JPEG");
        }
    }
}

TEST_F(ImageCodecTest, JpegUsesQuality75UnlessToldOtherwise) {
    DecodedImage image = noise(64, 48, 7);
    auto byDefault = encodeJpeg(image);
    auto at75 = encodeJpeg(image, 75);
    auto at95 = encodeJpeg(image, 95);
    ASSERT_TRUE(byDefault && at75 && at95);
    EXPECT_EQ(*byDefault, *at75);
    EXPECT_GT(at95->size(), at75->size());

    // Same bytes as the library itself gives at quality 75.
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Byte equality pins more than the quality: 4:2:0 subsampling and flags of 0 are part of the
    // expectation, so changing either in the encoder fails here. The random alpha does not matter,
    // since JPEG drops it.
    ASSERT_EQ(tjCompress2(tj, image.rgba.data(), 64, 0, 48, TJPF_RGBA, &out, &size, TJSAMP_420, 75, 0), 0);
    std::vector<std::uint8_t> reference(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    EXPECT_EQ(*byDefault, reference);
}

TEST_F(ImageCodecTest, ChannelsComeOutAsRgba) {
    // Red and blue lie far apart, 230 against 20, so swapped channels miss the tolerance of 4 by a
    // wide margin.
    auto decoded = decodeImage(rawJpegBgr(8, 8, /*b*/ 20, /*g*/ 40, /*r*/ 230));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_NEAR(decoded->rgba[0], 230, 4);
    EXPECT_NEAR(decoded->rgba[1], 40, 4);
    EXPECT_NEAR(decoded->rgba[2], 20, 4);
    EXPECT_EQ(decoded->rgba[3], 255);

    // And our encoder's red is red to the raw decoder.
    DecodedImage red{8, 8, {}};
    for (int i = 0; i < 64; ++i) red.rgba.insert(red.rgba.end(), {230, 40, 20, 255});
    auto jpeg = encodeJpeg(red);
    ASSERT_TRUE(jpeg.has_value());
    std::vector<std::uint8_t> rgb(8 * 8 * 3);
    tjhandle tj = tjInitDecompress();
    ASSERT_EQ(tjDecompress2(tj, jpeg->data(), jpeg->size(), rgb.data(), 8, 0, 8, TJPF_RGB, 0), 0);
    tjDestroy(tj);
    EXPECT_NEAR(rgb[0], 230, 4);
    EXPECT_NEAR(rgb[2], 20, 4);
}

// Fixtures written with plain zlib (tests/data/pictures/make_fixtures.py).
TEST_F(ImageCodecTest, PngOfOtherFormatsDecodesToRgba8) {
    struct Case {
        const char* file;
        int width, height;
        std::vector<std::uint8_t> rgba;
    };
    // Expected pixels are always four bytes: palette entries bring their own transparency (alpha
    // 128), grey is repeated in three channels and cut to 8 bits, and pictures without alpha get
    // 255.
    const Case cases[] = {
        {"palette_trns_3x2.png", 3, 2,
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 128}},
        {"grey16_2x2.png", 2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255, 0x12, 0x12, 0x12, 255}},
        {"rgb_2x1.png", 2, 1, {10, 20, 30, 255, 200, 100, 50, 255}},
    };
    for (const auto& c : cases) {
        auto bytes = test::readBytes(kPictures + c.file);
        // Stops at an empty read, so a fixture problem is not mistaken for a decoding failure.
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(pictureSize(bytes), std::pair(c.width, c.height)) << c.file;
        auto decoded = decodeImage(bytes);
        ASSERT_TRUE(decoded.has_value()) << c.file;
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(std::vector<std::uint8_t>(decoded->rgba.begin(), decoded->rgba.end()), c.rgba) << c.file;
    }
}

TEST_F(ImageCodecTest, BrokenInputFailsCleanlyWithItsReason) {
    // Noise hardly compresses, so both files are much longer than their headers and a cut at half
    // lands in pixel data.
    auto jpeg = *encodeJpeg(noise(96, 64, 3));
    auto png = *encodePng(noise(96, 64, 4));
    // Copies the first keep bytes; keep must not exceed the input's length.
    auto cut = [](const std::vector<std::uint8_t>& bytes, std::size_t keep) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
    };
    auto flipped = png;
    flipped[png.size() / 2] ^= 0x40;  // inside IDAT: the CRC no longer matches

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        DecodeFailure failure;
    };
    // A side of 8193 is the first one too large, while 8192 square passes the size check and then
    // fails as corrupt because the pixel data belongs to a tiny picture. PNG forbids a width of 0
    // or 2^31, so those count as corrupt, not too large. Cutting 6 bytes leaves half of the
    // 12-byte IEND chunk, and cutting 2 removes just the JPEG end marker.
    const std::vector<Case> cases = {
        {"empty", {}, DecodeFailure::Empty},
        {"garbage", std::vector<std::uint8_t>(1000, 0x5A), DecodeFailure::UnknownFormat},
        {"text", {'<', 'h', 't', 'm', 'l', '>'}, DecodeFailure::UnknownFormat},
        {"jpeg signature only", cut(jpeg, 3), DecodeFailure::Corrupt},
        {"jpeg cut in header", cut(jpeg, 100), DecodeFailure::Corrupt},
        {"jpeg cut at half", cut(jpeg, jpeg.size() / 2), DecodeFailure::Corrupt},
        {"jpeg cut before end marker", cut(jpeg, jpeg.size() - 2), DecodeFailure::Corrupt},
        {"png signature only", cut(png, 8), DecodeFailure::Corrupt},
        {"png cut in header", cut(png, 20), DecodeFailure::Corrupt},
        {"png cut at half", cut(png, png.size() / 2), DecodeFailure::Corrupt},
        {"png cut in last chunk", cut(png, png.size() - 6), DecodeFailure::Corrupt},
        {"png bit flipped", flipped, DecodeFailure::Corrupt},
        {"png claims 0 wide", pngClaiming(0, 4), DecodeFailure::Corrupt},
        {"png claims 8193 wide", pngClaiming(8193, 4), DecodeFailure::TooLarge},
        {"png claims 8193 high", pngClaiming(4, 8193), DecodeFailure::TooLarge},
        {"png claims 2^31 wide", pngClaiming(0x80000000u, 4), DecodeFailure::Corrupt},
        {"png claims 8192 square", pngClaiming(8192, 8192), DecodeFailure::Corrupt},
        {"jpeg claims 8193 wide", jpegClaiming(8193, 16), DecodeFailure::TooLarge},
        {"jpeg claims 60000 high", jpegClaiming(16, 60000), DecodeFailure::TooLarge},
        {"jpeg claims 8192 square", jpegClaiming(8192, 8192), DecodeFailure::Corrupt},
    };
    for (const auto& c : cases) {
        DecodeOutcome outcome = decodeImageQuiet(c.bytes);
        EXPECT_FALSE(outcome.image.has_value()) << c.name;
        EXPECT_EQ(outcome.failure, c.failure) << c.name << ": " << decodeFailureText(outcome.failure);
    }
}

TEST_F(ImageCodecTest, PictureSizeReadsTheHeaderEvenBeyondTheLimit) {
    // Reading the size does not apply the decoder's limit, so a caller can still learn the
    // dimensions of a picture that decodeImage refuses. Input without a known signature, or with
    // no bytes, gives nullopt.
    EXPECT_EQ(pictureSize(pngClaiming(10000, 20000)), std::pair(10000, 20000));
    EXPECT_EQ(pictureSize(jpegClaiming(9000, 300)), std::pair(9000, 300));
    EXPECT_EQ(pictureSize(std::vector<std::uint8_t>(64, 0)), std::nullopt);
    EXPECT_EQ(pictureSize({}), std::nullopt);
}

TEST_F(ImageCodecTest, DecodeFailureLogsOneWarningNamingTheReason) {
    LogWatch watch;
    EXPECT_FALSE(decodeImage(pngClaiming(9000, 9000)).has_value());
    auto warnings = watch.lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("larger than 8192 x 8192"), std::string::npos) << warnings[0];

    EXPECT_TRUE(decodeImageQuiet({}).failure == DecodeFailure::Empty);
    // The watch has been collecting since the start of the test, so a count still at 1 shows that
    // the quiet call added nothing.
    EXPECT_EQ(watch.lines(LogLevel::Warning).size(), 1u) << "the quiet variant logs nothing";
}

TEST_F(ImageCodecTest, EncodersRefuseInconsistentImagesAndSettings) {
    DecodedImage good = gradient(4, 4);
    DecodedImage shortBuffer = good;
    // Leaves 63 bytes where 4 x 4 pixels need 64.
    shortBuffer.rgba.pop_back();
    DecodedImage noWidth{0, 4, {}};
    // The buffer matches the claimed size exactly, so the side limit is the one thing wrong.
    // Likewise the empty buffer above fits a width of 0.
    DecodedImage tooWide{kMaxPictureSide + 1, 1, PixelBytes((kMaxPictureSide + 1) * 4, 0)};
    for (const DecodedImage* bad : {&shortBuffer, &noWidth, &tooWide}) {
        EXPECT_FALSE(encodeJpeg(*bad).has_value());
        EXPECT_FALSE(encodePng(*bad).has_value());
    }
    // Probes each range just outside its ends: JPEG quality runs from 1 to 100 and PNG level from
    // 0 to 9.
    EXPECT_FALSE(encodeJpeg(good, 0).has_value());
    EXPECT_FALSE(encodeJpeg(good, 101).has_value());
    EXPECT_FALSE(encodePng(good, 10).has_value());
    EXPECT_FALSE(encodePng(good, -1).has_value());
    EXPECT_TRUE(encodeJpeg(good, 1).has_value());
    EXPECT_TRUE(encodeJpeg(good, 100).has_value());
}

}  // namespace
