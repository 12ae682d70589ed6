#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korva::test {

// A picture of its own size and colour, so a stored file shows by its size
// which download it came from.
std::vector<std::uint8_t> makePicture(int width, int height, bool png, std::uint8_t shade = 120);

// The DQT segments of a JPEG up to its first scan: for one quality they are
// the same whatever the picture.
std::vector<std::uint8_t> quantisationTables(const std::vector<std::uint8_t>& jpeg);

// Empty when `stored` is the picture of `source` as a JPEG of quality 75:
// its size, its quantisation, and its pixels within what two rounds of JPEG
// change; else what differs.
std::string differenceFromJpeg75(const std::vector<std::uint8_t>& stored, const std::vector<std::uint8_t>& source);

// A catalogue folder the stand-in service reads with --catalogue: the two
// lists and the pictures under "bilder/".
class CatalogueFixture {
public:
    explicit CatalogueFixture(std::filesystem::path dir);

    // Two categories and eight coverings that between them take every path
    // of the loader (see the .cpp for what each one is for).
    static CatalogueFixture small(const std::filesystem::path& dir);
    // No entries at all.
    static CatalogueFixture empty(const std::filesystem::path& dir);

    // `file` below "bilder/"; the lists point at "/bilder/" + file.
    void addPicture(const std::string& file, int width, int height, bool png = false, std::uint8_t shade = 120);
    std::vector<std::uint8_t> pictureBytes(const std::string& file) const;
    void write() const;

    const std::filesystem::path& dir() const { return dir_; }
    nlohmann::json categories = nlohmann::json::array();
    nlohmann::json coverings = nlohmann::json::array();

private:
    std::filesystem::path dir_;
};

}  // namespace korva::test
