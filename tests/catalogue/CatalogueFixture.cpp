/*
 * Writes a small catalogue to disk, two JSON lists and a folder of generated pictures, and judges
 * stored pictures against their sources. Pictures go to disk as they are added, while the lists
 * stay in memory until write() is called. The small catalogue gives each covering one special
 * case, and its picture sizes tell which source a stored file came from. The comparison checks
 * size, JPEG quality and pixels in turn and names the first that fails.
 */
#include "CatalogueFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/storage/ImageCodec.h"

namespace korva::test {
namespace fs = std::filesystem;

// Walks the JPEG segments from behind the two-byte start marker up to the start of scan (0xDA),
// where compressed data begins, and collects the table segments (0xDB) whole. A segment that
// reaches past the end is left out and ends the walk.
std::vector<std::uint8_t> quantisationTables(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> tables;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDB && at + 2 + length <= jpeg.size())
            tables.insert(tables.end(), jpeg.begin() + static_cast<long>(at),
                          jpeg.begin() + static_cast<long>(at + 2 + length));
        // The length counts its own two bytes but not the marker: bytes FF DB 00 43 mean length
        // 67, so the next segment starts 69 bytes on.
        at += 2 + length;
    }
    return tables;
}

// An empty string means the stored picture passes; any other result is the reason for a failure
// message.
std::string differenceFromJpeg75(const std::vector<std::uint8_t>& stored, const std::vector<std::uint8_t>& source) {
    auto want = decodeImage(source);
    auto got = decodeImage(stored);
    if (!want || !got) return "does not decode";
    if (got->width != want->width || got->height != want->height) return "other size";
    // Made once, from the first picture compared, and kept for later calls. This relies on the
    // tables following from the quality and not from the pixels.
    static const std::vector<std::uint8_t> reference = quantisationTables(*encodeJpeg(*want, 75));
    if (quantisationTables(stored) != reference) return "not quality 75";
    double sum = 0;
    // The bytes are widened to int so that a negative difference does not wrap. The mean runs over
    // all four channels: with equal alpha, 5 off in each colour gives 15 / 4 = 3.75 and passes, 6
    // off gives 4.5 and does not.
    for (std::size_t i = 0; i < got->rgba.size(); ++i) sum += std::abs(int{got->rgba[i]} - int{want->rgba[i]});
    const double mean = sum / static_cast<double>(got->rgba.size());
    return mean < 4.0 ? std::string() : "pixels differ by " + std::to_string(mean) + " on average";
}
using nlohmann::json;

// Red is the given shade, green rises from left to right and blue from top to bottom, so a
// mirrored or shifted picture differs from its source.
std::vector<std::uint8_t> makePicture(int width, int height, bool png, std::uint8_t shade) {
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto at = static_cast<std::size_t>((y * width + x) * 4);
            image.rgba[at] = shade;
            // At width 32 this runs from 0 at x = 0 to 255 at x = 31. The max keeps a picture one
            // pixel wide from dividing by zero.
            image.rgba[at + 1] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            image.rgba[at + 2] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            image.rgba[at + 3] = 255;
        }
    // Quality 90 differs from the 75 that differenceFromJpeg75 asks for, so source bytes stored
    // unchanged are noticed. A failed encoding gives an empty vector.
    auto bytes = png ? encodePng(image) : encodeJpeg(image, 90);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// Deletes whatever the folder holds, so it must be one that belongs to the test alone.
CatalogueFixture::CatalogueFixture(fs::path dir) : dir_(std::move(dir)) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bilder");
}

void CatalogueFixture::addPicture(const std::string& file, int width, int height, bool png, std::uint8_t shade) {
    auto bytes = makePicture(width, height, png, shade);
    std::ofstream out(dir_ / "bilder" / file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> CatalogueFixture::pictureBytes(const std::string& file) const {
    std::ifstream in(dir_ / "bilder" / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Changes to the lists reach the disk only here; a test that alters them after small() has to call
// this again.
void CatalogueFixture::write() const {
    std::ofstream(dir_ / "kategorie.json") << categories.dump(2);
    std::ofstream(dir_ / "bodenbelag.json") << coverings.dump(2);
}

CatalogueFixture CatalogueFixture::empty(const fs::path& dir) {
    CatalogueFixture f(dir);
    f.write();
    return f;
}

namespace {

// Picture addresses carry no blanks, as the real service's do.
std::string slug(std::string name) {
    for (char& c : name) c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The width is a number and the height a digit string on purpose of coverage: both forms occur in
// one entry. The id repeats zeit, so distinct times also keep the ids distinct.
json covering(const std::string& name, const std::string& category, int zeit, json textur) {
    return {{"bodenbelag_id", zeit},
            {"bodenbelag_name", name},
            {"bodenbelag_title", name},
            {"bodenbelag_description", "Testbelag"},
            {"bodenbelag_category", category},
            {"bodenbelag_size_width", 1286},
            {"bodenbelag_size_height", "194"},
            {"bodenbelag_textur", std::move(textur)},
            {"zeit", zeit}};
}

}  // namespace

// Every texture has a size of its own, so a stored file tells which field
// it was fetched from:
//   _1 32x16, _2 48x16, _3 64x16, 4 top 40x24, 4 bottom 24x40.
CatalogueFixture CatalogueFixture::small(const fs::path& dir) {
    CatalogueFixture f(dir);
    f.addPicture("laminat.jpg", 80, 60);
    f.addPicture("parkett.png", 70, 50, true);
    f.categories = json::array({
        {{"id", "1"}, {"category", "Laminat"}, {"title", "Laminat"}, {"imgurl", "/bilder/laminat.jpg"}, {"zeit", 100}},
        // The time as a digit string reads the same as a number.
        {{"id", "2"}, {"category", "Parkett"}, {"title", "Parkett"}, {"imgurl", "/bilder/parkett.png"}, {"zeit", "110"}},
    });

    // For "Eins Alles" and "4_top" this draws eins-alles_4_top.jpg at 40x24 and sets the field
    // bodenbelag_textur_4_top to its address. It fills the caller's entry, so it has to run before
    // add.
    auto textures = [&](const std::string& name, json& entry, std::initializer_list<const char*> which) {
        for (std::string w : which) {
            int width = w == "1" ? 32 : w == "2" ? 48 : w == "3" ? 64 : w == "4_top" ? 40 : 24;
            int height = w == "4_top" ? 24 : w == "4_bottom" ? 40 : 16;
            std::string file = slug(name) + "_" + w + ".jpg";
            f.addPicture(file, width, height);
            entry["bodenbelag_textur_" + w] = "/bilder/" + file;
        }
    };
    // Takes the entry by value: what the caller changes in its own copy afterwards does not reach
    // the list.
    auto add = [&](json entry, int w, int h, bool png = false) {
        std::string name = entry["bodenbelag_name"];
        std::string file = slug(name) + (png ? ".png" : ".jpg");
        // A name with a slash gets an address but no picture, as slug() keeps the slash and
        // "eiche/natur.jpg" would lie in a folder that does not exist.
        if (name.find('/') == std::string::npos) f.addPicture(file, w, h, png);
        entry["bodenbelag_detail_img_url"] = "/bilder/" + file;
        f.coverings.push_back(std::move(entry));
    };

    // 0: one-texture path although all five fields are there.
    json eins = covering("Eins Alles", "1", 120, "1");
    textures("Eins Alles", eins, {"1", "2", "3", "4_top", "4_bottom"});
    // The widths from 90 to 96 are each used once, so a stored covering picture shows which entry
    // it belongs to.
    add(eins, 90, 60);
    // 1: five-texture path with all five fields.
    json fuenf = covering("Fuenf Alles", "1", 130, "5");
    textures("Fuenf Alles", fuenf, {"1", "2", "3", "4_top", "4_bottom"});
    add(fuenf, 91, 60);
    // 2: no third texture field.
    json ohneDrei = covering("Ohne Drei", "2", 140, "5");
    textures("Ohne Drei", ohneDrei, {"1", "2", "4_top", "4_bottom"});
    add(ohneDrei, 92, 60);
    // 3: the number 1 is not the text "1": five-texture path.
    json zahl = covering("Zahl Eins", "2", 150, 1);
    // The second texture is what tells the paths apart: were the number taken for the text "1",
    // only the first would be fetched.
    textures("Zahl Eins", zahl, {"1", "2"});
    add(zahl, 93, 60);
    // 4: a slash in the title names no file at all.
    json schraeg = covering("Eiche/Natur", "1", 160, "1");
    // Points to a picture that does exist, so the title alone is what keeps a file from being
    // stored.
    schraeg["bodenbelag_textur_1"] = "/bilder/laminat.jpg";
    add(schraeg, 0, 0);
    // 5: the covering picture arrives as PNG and is stored as JPEG.
    json png = covering("Png Belag", "2", 170, "1");
    textures("Png Belag", png, {"1"});
    add(png, 94, 60, true);
    // 6: bottom texture null counts as absent.
    json ohneUnten = covering("Ohne Unten", "1", 180, "5");
    textures("Ohne Unten", ohneUnten, {"1", "4_top"});
    // Set before add, which copies the entry. The field is then present with a null value, unlike
    // the missing third texture of entry 2.
    ohneUnten["bodenbelag_textur_4_bottom"] = nullptr;
    add(ohneUnten, 95, 60);
    // 7: a plain one-texture covering.
    json letzter = covering("Letzter", "1", 190, "1");
    textures("Letzter", letzter, {"1"});
    add(letzter, 96, 60);

    f.write();
    return f;
}

}  // namespace korva::test
