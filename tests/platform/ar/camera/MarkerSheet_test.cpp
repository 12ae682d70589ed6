/*
 * Checks the printable marker sheet from the outside, by reading back the PNG and PDF that one
 * write produces. The PNG is measured through its stored resolution and an ArUco detection, the
 * PDF by searching its text for offsets, rectangle sizes, caption and page size. Failed writes are
 * covered last.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include <opencv2/aruco.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CameraTestClip.h"
#include "platform/ar/camera/MarkerSheet.h"

namespace korva::ar {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Printed at 100 %, the black square is the size the settings say: the
// PNG's pixels at its stored 300 dpi, the PDF's squares in points.
TEST(MarkerSheet, PngAndPdfPrintTheMarkerAtItsTrueSize) {
    for (double side : {0.20, 0.12}) {
        SCOPED_TRACE(side);
        auto png = ar::test::testFolder() / ("marker" + std::to_string(int(side * 100)) + ".png");
        ASSERT_FALSE(MarkerSheet::write(png.string(), side));

        std::string bytes = readAll(png);
        auto phys = bytes.find("pHYs");
        ASSERT_NE(phys, std::string::npos) << "the PNG says its resolution";
        // PNG stores integers with the high byte first. The cast to uint8_t comes first because a
        // signed char of 0x80 or more would otherwise fill the upper bits with ones.
        auto be32 = [&](std::size_t at) {
            return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
                   (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
        };
        // `phys` is where the chunk's four-letter type starts, so its data begins 4 bytes on:
        // horizontal pixels at +4, vertical at +8, the unit at +12, where 1 means metre. 300 /
        // 0.0254 = 11811.02.
        EXPECT_EQ(be32(phys + 4), 11811u);  // 300 dpi in pixels a metre
        EXPECT_EQ(bytes[phys + 12], 1);

        cv::Mat picture = cv::imread(png.string(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(picture.empty());
        std::vector<std::vector<cv::Point2f>> corners;
        std::vector<int> ids;
        cv::aruco::detectMarkers(picture, cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50), corners, ids);
        ASSERT_EQ(ids, std::vector<int>{0});
        double widthPx = cv::norm(corners[0][1] - corners[0][0]);
        // For 0.20 m the edge should be about 2362 pixels; the half millimetre allowed is about 6
        // pixels.
        EXPECT_NEAR(widthPx / 300.0 * 0.0254, side, 0.0005);

        std::string pdf = readAll(MarkerSheet::pdfPathFor(png.string()));
        ASSERT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
        // Every cross-reference entry points at its object.
        auto xref = pdf.find("\nxref\n");
        ASSERT_NE(xref, std::string::npos);
        std::regex entry("(\\d{10}) 00000 n ");
        int n = 0;
        // The table's first entry, for the free object 0, ends in `f` and does not match, so
        // counting starts at object 1. Offsets count from the start of the file, not from `xref`.
        for (auto it = std::sregex_iterator(pdf.begin() + long(xref), pdf.end(), entry); it != std::sregex_iterator(); ++it) {
            std::size_t offset = std::stoul((*it)[1]);
            std::string header = std::to_string(++n) + " 0 obj";
            EXPECT_EQ(pdf.substr(offset, header.size()), header);
        }
        EXPECT_EQ(n, 5);
        // The black cells are side / 6 wide, in points.
        std::smatch cell;
        ASSERT_TRUE(std::regex_search(pdf, cell, std::regex("[\\d.]+ [\\d.]+ ([\\d.]+) [\\d.]+ re")));
        // The third number of the first rectangle is its width: for 0.20 m, 94.488 points / 72 *
        // 0.0254 = 0.03333 m.
        EXPECT_NEAR(std::stod(cell[1]) / 72.0 * 0.0254, side / 6, 1e-5);
        EXPECT_NE(pdf.find(MarkerSheet::caption(side)), std::string::npos) << "the size is printed below it";
        bool a4 = pdf.find("/MediaBox [0 0 595.276 841.890]") != std::string::npos;
        EXPECT_EQ(a4, side < 0.15) << "A3 when the marker with its margin does not fit A4";
    }
}

TEST(MarkerSheet, UnwritablePlaceIsAnErrorAndLeavesNothing) {
    auto dir = ar::test::testFolder() / "fehlt";
    // The parent folder is never created here, and the write must not create it either.
    auto error = MarkerSheet::write((dir / "marker.png").string(), 0.2);
    ASSERT_TRUE(error);
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_TRUE(MarkerSheet::write((ar::test::testFolder() / "m.png").string(), 0.0));
}

}  // namespace
}  // namespace korva::ar
