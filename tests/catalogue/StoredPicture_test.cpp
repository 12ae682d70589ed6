// What the loader's workers leave on disk for a downloaded picture: the
// picture as it is shown, as a JPEG of quality 75 in 4:2:0, whichever way
// the worker took to make it.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CatalogueFixture.h"
#include "catalogue/CatalogueStore.h"
#include "platform/storage/ImageCodec.h"

using namespace korva;
using korva::test::quantisationTables;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A picture no side of which is a whole number of JPEG blocks, with a
// colour ramp each way and a dark and a light quadrant, so that a mix-up
// of planes, a lost turn or a shifted row shows.
DecodedImage testPicture(int width, int height) {
    DecodedImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool dark = x < width / 2 && y < height / 2;
            image.rgba.push_back(static_cast<std::uint8_t>(dark ? 20 : 40 + 200 * x / width));
            image.rgba.push_back(static_cast<std::uint8_t>(dark ? 20 : 40 + 200 * y / height));
            image.rgba.push_back(static_cast<std::uint8_t>(dark ? 30 : 220));
            image.rgba.push_back(255);
        }
    return image;
}

Bytes jpegOf(const DecodedImage& image, int subsampling) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(tj, image.rgba.data(), image.width, 0, image.height, TJPF_RGBA, &out, &size, subsampling, 92,
                          0),
              0);
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

// An Exif block saying "turned 90 degrees clockwise" (orientation 6).
Bytes turnedRight(Bytes jpeg) {
    const Bytes app1{0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                     0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

Bytes readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double meanDifference(const DecodedImage& a, const DecodedImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / static_cast<double>(a.rgba.size());
}

TEST(StoredPicture, IsTheShownPictureAsJpegOfQuality75In420) {
    const fs::path dir = fs::path(KORVA_BINARY_DIR) / "test-output" / "stored-picture";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const DecodedImage source = testPicture(45, 29);
    struct Case {
        const char* name;
        Bytes body;
        bool show;  // the loader wants the decoded picture back
    };
    const Case cases[] = {
        {"4:2:0", jpegOf(source, TJSAMP_420), false},
        {"4:2:0 shown", jpegOf(source, TJSAMP_420), true},
        {"4:4:4", jpegOf(source, TJSAMP_444), false},
        {"4:2:0 turned by Exif", turnedRight(jpegOf(source, TJSAMP_420)), false},
    };
    const Bytes reference75 = quantisationTables(*encodeJpeg(testPicture(8, 8), 75));
    ASSERT_FALSE(reference75.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".jpg");
        DecodedImage shown;
        std::string why;
        ASSERT_EQ(CatalogueStore::storePicture(file.string(), c.body, c.show ? &shown : nullptr, &why),
                  PictureStore::Stored)
            << why;
        const Bytes stored = readFile(file);
        tjhandle tj = tjInitDecompress();
        int w = 0, h = 0, subsampling = -1, colourspace = -1;
        ASSERT_EQ(tjDecompressHeader3(tj, stored.data(), stored.size(), &w, &h, &subsampling, &colourspace), 0);
        tjDestroy(tj);
        EXPECT_EQ(subsampling, TJSAMP_420);
        EXPECT_EQ(colourspace, TJCS_YCbCr);

        // The same picture the app shows for the download, within what two
        // rounds of JPEG change.
        const auto expected = decodeImage(c.body);
        const auto got = decodeImage(stored);
        ASSERT_TRUE(expected && got);
        ASSERT_EQ(got->width, expected->width);
        ASSERT_EQ(got->height, expected->height);
        EXPECT_LT(meanDifference(*got, *expected), 4.0);
        if (c.show) {
            EXPECT_EQ(shown.width, expected->width);
        }
        // Quality 75: its quantisation tables are the same for any picture.
        EXPECT_EQ(quantisationTables(stored), reference75);
    }
    // The turn is in the pixels: the stored copy stands upright.
    EXPECT_EQ(decodeImage(readFile(dir / "4:2:0 turned by Exif.jpg"))->width, source.height);
}

TEST(StoredPicture, ADamagedJpegIsRefusedAndLeavesNoFile) {
    const fs::path dir = fs::path(KORVA_BINARY_DIR) / "test-output" / "stored-picture-damaged";
    fs::remove_all(dir);
    fs::create_directories(dir);
    Bytes body = jpegOf(testPicture(64, 48), TJSAMP_420);
    body.resize(body.size() / 2);  // the download broke off half-way
    const fs::path file = dir / "half.jpg";
    EXPECT_EQ(CatalogueStore::storePicture(file.string(), body, nullptr, nullptr), PictureStore::NotAPicture);
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
