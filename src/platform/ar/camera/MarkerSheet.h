#pragma once
#include <optional>
#include <string>

namespace korva::ar {

// The marker for printing: a PNG at 300 dpi (the resolution stored in the
// file, so a viewer prints it at its true size) and a PDF beside it (same
// name, ".pdf") with the marker drawn as vector squares on an A4 page, or A3
// when the marker with its white margin does not fit A4. Both carry the
// printed size below the marker, to check with a ruler.
class MarkerSheet {
public:
    static constexpr int kDpi = 300;

    // An error text when a file cannot be written; nothing half-written stays.
    static std::optional<std::string> write(const std::string& pngPath, double markerSide);
    static std::string pdfPathFor(const std::string& pngPath);
    static std::string caption(double markerSide);
};

}  // namespace korva::ar
