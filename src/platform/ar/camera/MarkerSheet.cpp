/*
 * Produces the printable marker from one side length in two forms, a grey raster encoded by spng
 * and a one-page PDF put together by hand. write() checks the side, makes the caption both share,
 * and finishes the PNG in memory before it touches the disk; the PDF follows, and the first error
 * text ends the run. Both forms take their cells from MarkerFloorRenderer::markerPicture(), at
 * print size for the raster and at one pixel a cell for the PDF.
 */
#include "MarkerSheet.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <spng.h>

#include "MarkerFloorRenderer.h"

namespace korva::ar {
namespace {

constexpr int kCells = 6;  // 4 x 4 bits and the black border
constexpr double kMetresPerInch = 0.0254;
constexpr double kPointsPerMetre = 72.0 / kMetresPerInch;

// Writes beside the target and renames over it, so a failed write leaves what stood at `path` as
// it was. No value means success.
std::optional<std::string> writeAtomically(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".tmp";
    {
        // The block ends the stream's life, so the file is closed before it is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot write " + path;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes the buffered bytes out now, so that a full disk shows in the check below and not
        // unseen in the destructor.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return "cannot write " + path + " (disk full?)";
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return "cannot write " + path + ": " + ec.message();
    }
    return std::nullopt;
}

// Gives 0.2 as "20,0", with the decimal comma of the German caption.
std::string centimetres(double metres) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", metres * 100.0);
    std::string s = text;
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

std::optional<std::string> encodeGreyPng(const cv::Mat& grey, int dpi, std::string& out) {
    struct Free {
        void operator()(spng_ctx* c) const { spng_ctx_free(c); }
    };
    std::unique_ptr<spng_ctx, Free> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return "the PNG encoder does not start";
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(grey.cols);
    ihdr.height = static_cast<std::uint32_t>(grey.rows);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    spng_set_ihdr(ctx.get(), &ihdr);
    spng_phys phys{};
    // PNG stores whole pixels per metre: 300 dpi is 11811.02, stored as 11811.
    phys.ppu_x = phys.ppu_y = static_cast<std::uint32_t>(std::lround(dpi / kMetresPerInch));
    phys.unit_specifier = 1;  // pixels a metre
    spng_set_phys(ctx.get(), &phys);
    // The encoder takes one block without gaps between rows; a Mat that has gaps is copied to
    // close them.
    cv::Mat packed = grey.isContinuous() ? grey : grey.clone();
    int rc = spng_encode_image(ctx.get(), packed.data, packed.total(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (rc != 0) return std::string("PNG: ") + spng_strerror(rc);
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer) return std::string("PNG: ") + spng_strerror(error);
    out.assign(static_cast<const char*>(buffer), length);
    // spng_get_png_buffer() passes ownership to the caller, so freeing the context does not free
    // this.
    std::free(buffer);
    return std::nullopt;
}

cv::Mat sheetPicture(double side, const std::string& caption) {
    // Rounded per cell so that all cells are equally wide: 20 cm gives 393.7, so 394 pixels, and a
    // marker of 2364 pixels or 20.02 cm.
    int cell = static_cast<int>(std::lround(side / kCells / kMetresPerInch * MarkerSheet::kDpi));
    int markerPx = cell * kCells;
    int width = markerPx + 2 * cell;
    int captionPx = cell;
    cv::Mat sheet(markerPx + 2 * cell + captionPx, width, CV_8UC1, cv::Scalar(255));
    MarkerFloorRenderer::markerPicture(markerPx).copyTo(sheet(cv::Rect(cell, cell, markerPx, markerPx)));
    int baseline = 0;
    cv::Size unit = cv::getTextSize(caption, cv::FONT_HERSHEY_SIMPLEX, 1.0, 2, &baseline);
    // Text grows in proportion to its scale, so the size measured at 1.0 gives both limits: 0.3 of
    // a cell high and 92 % of the sheet wide. The smaller one meets both.
    double scale = std::min(0.3 * cell / unit.height, 0.92 * width / unit.width);
    cv::Size size = cv::getTextSize(caption, cv::FONT_HERSHEY_SIMPLEX, scale, 2, &baseline);
    // putText() places the baseline, so the text height is added to keep the letters below the
    // margin.
    cv::putText(sheet, caption, {(width - size.width) / 2, markerPx + 2 * cell + size.height}, cv::FONT_HERSHEY_SIMPLEX,
                scale, cv::Scalar(0), std::max(2, cell / 60), cv::LINE_AA);
    return sheet;
}

// One page; the marker's cells as filled squares, so it prints sharp at any
// printer resolution.
std::string sheetPdf(double side, const std::string& caption) {
    double cellPt = side / kCells * kPointsPerMetre;
    double needW = (kCells + 2) * cellPt, needH = (kCells + 4) * cellPt;
    // The width decides: eight cells fit 21 cm up to a side of 15.75 cm, so a 10 cm marker goes on
    // A4 and a 20 cm one on A3.
    bool a4 = needW <= 0.21 * kPointsPerMetre && needH <= 0.297 * kPointsPerMetre;
    double pageW = (a4 ? 0.210 : 0.297) * kPointsPerMetre, pageH = (a4 ? 0.297 : 0.420) * kPointsPerMetre;
    cv::Mat bits = MarkerFloorRenderer::markerPicture(kCells);
    // PDF measures y upwards from the bottom of the page, so `top` is the marker's upper edge and
    // each row's squares start at their lower edge, (r + 1) cells beneath it.
    double left = (pageW - kCells * cellPt) / 2, top = pageH - (pageH - kCells * cellPt) / 2;
    std::ostringstream content;
    // PDF numbers have no exponent form, which the default stream format could produce.
    content.setf(std::ios::fixed);
    content.precision(3);
    content << "0 g\n";
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c)
            if (bits.at<uchar>(r, c) < 128)
                content << left + c * cellPt << ' ' << top - (r + 1) * cellPt << ' ' << cellPt << ' ' << cellPt
                        << " re\n";
    content << "f\n";
    double fontPt = 11;
    double textWidth = 0.5 * fontPt * static_cast<double>(caption.size());  // about Helvetica's mean width
    // The caption goes in unescaped: a backslash or an unpaired parenthesis would break the PDF
    // string. caption() writes neither.
    content << "BT /F1 " << fontPt << " Tf " << (pageW - textWidth) / 2 << ' ' << top - kCells * cellPt - 1.2 * cellPt
            << " Td (" << caption << ") Tj ET\n";
    std::string stream = content.str();

    std::ostringstream pdf;
    pdf.setf(std::ios::fixed);
    pdf.precision(3);
    std::vector<std::size_t> offsets;
    pdf << "%PDF-1.4\n";
    // Notes the byte offset before writing and numbers objects by the order of the calls. The
    // references are fixed text (pages 2, page 3, content 4, font 5), so the calls below must keep
    // their order.
    auto object = [&](const std::string& body) {
        offsets.push_back(static_cast<std::size_t>(pdf.tellp()));
        pdf << offsets.size() << " 0 obj\n" << body << "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::ostringstream page;
    page.setf(std::ios::fixed);
    page.precision(3);
    page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << pageW << ' ' << pageH
         << "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>";
    object(page.str());
    // /Length counts the content with its final newline, which also separates it from "endstream".
    object("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::size_t xref = static_cast<std::size_t>(pdf.tellp());
    pdf << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[24];
        // A cross-reference entry must be exactly 20 bytes, hence the padding and the space before
        // the newline. The first object follows the 9-byte header line, so its entry starts
        // 0000000009.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf << line;
    }
    pdf << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
    return pdf.str();
}

}  // namespace

std::string MarkerSheet::caption(double markerSide) {
    std::string cm = centimetres(markerSide);
    // Plain ASCII: the picture's and the PDF's built-in fonts have no umlauts.
    return "Korva-Marker 4x4_50 Nr. 0 - schwarzes Quadrat " + cm + " x " + cm +
           " cm - mit 100 % drucken, nicht an die Seite anpassen";
}

std::string MarkerSheet::pdfPathFor(const std::string& pngPath) {
    return std::filesystem::path(pngPath).replace_extension(".pdf").string();
}

std::optional<std::string> MarkerSheet::write(const std::string& pngPath, double markerSide) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(markerSide > 0.01 && markerSide < 2.0)) return "the marker side must lie between 1 cm and 2 m";
    std::string text = caption(markerSide);
    std::string png;
    if (auto e = encodeGreyPng(sheetPicture(markerSide, text), kDpi, png)) return e;
    if (auto e = writeAtomically(pngPath, png)) return e;
    return writeAtomically(pdfPathFor(pngPath), sheetPdf(markerSide, text));
}

}  // namespace korva::ar
