/*
 * Builds the generated demo catalogue from two constant tables, one of categories and one of
 * coverings. makeDemoCatalogue turns each row into a JSON entry; for a picture, the shared Builder
 * stores a recipe under a path and the same path goes into the entry, so lists and picture map
 * agree. Nothing is drawn here. A row's position decides its seed, its picture encodings and
 * whether numbers are sent as text, so the result is the same on each run but changes when rows
 * are reordered.
 */
#include "tools/service/DemoCatalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <cstdint>
#include <vector>

namespace korva::service {
namespace {

using nlohmann::json;

// Says which texture fields a covering's entry gets and in what form. makeCovering reads it twice:
// a switch for the "bodenbelag_textur" field, then separate tests for the picture fields. A value
// handled in neither place gets "5" and all five pictures.
enum class Textures {
    One,          // "bodenbelag_textur" "1": a single picture
    OneWithAll,   // "1", yet all five fields are there; only the first is meant
    Five,         // "5" with all five
    FiveNumber,   // the JSON number 5
    OneAsNumber,  // the JSON number 1: that is not the one-texture marker
    NoThird,      // five, "bodenbelag_textur_3" missing
    NoBottom,     // five, "bodenbelag_textur_4_bottom" missing
    SecondNull,   // five, "bodenbelag_textur_2" null
    NoElement4,   // five, both element-4 fields missing
};

// id is the string the coverings repeat in their category field, so the two tables have to be
// changed together.
struct CategoryRow {
    const char* id;
    const char* name;
    int representative;  // index of the covering whose look the category photo shows
    std::int32_t zeit;
};

// Sizes are in millimetres; lookOf turns them into metres. For planks and tiles width is the long
// side, and for the two carpet surfaces the size only reaches the JSON entry, not the drawing.
struct CoveringRow {
    const char* name;
    const char* category;
    int width, height;
    Surface surface;
    Rgb base, accent;
    Textures textures;
    const char* description;
};

constexpr std::int32_t kBaseTime = 1672531200;  // 2023-01-01, on the Unix seconds scale
constexpr std::int32_t kDay = 86400;

// The third column counts the rows of coveringRows() from 0: 8 is the first Parkett row, 26 the
// second Designboden row. A covering inserted or removed further up shifts these numbers, and each
// must stay below the row count because makeDemoCatalogue indexes with it directly.
const std::array<CategoryRow, 8> kCategories{{
    {"1", "Laminat", 0, kBaseTime + 3 * kDay},
    {"2", "Parkett", 8, kBaseTime + 5 * kDay},
    {"3", "Vinylboden", 14, kBaseTime + 8 * kDay},
    {"4", "Fliesen", 20, kBaseTime + 13 * kDay},
    {"5", "Designboden", 26, kBaseTime + 21 * kDay},
    {"7", "Korkboden", 29, kBaseTime + 34 * kDay},
    {"19", "Teppichboden", 32, kBaseTime + 55 * kDay},
    {"20", "Teppichfliesen", 37, kBaseTime + 89 * kDay},
}};

// Maps 0..255 to 0..1; the divisor is a double, so 176 becomes about 0.69 instead of being cut to
// 0.
constexpr Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// Built at the first call and kept until the program ends, so references to rows stay valid. The
// position of a row becomes its id, 100 + index; append new rows at the end to leave the ids,
// seeds and times of the others as they are.
const std::vector<CoveringRow>& coveringRows() {
    static const std::vector<CoveringRow> rows{
        // Laminat
        {"Solvara Eiche Caucasus", "1", 1286, 194, Surface::Wood, rgb(176, 132, 88), rgb(128, 88, 54), Textures::Five,
         "Warme Eichenoptik mit lebhafter Maserung und gefasten Kanten, Nutzungsklasse 32 – für Wohn- und Schlafräume."},
        {"Solvara Eiche Nordland", "1", 1286, 194, Surface::Wood, rgb(214, 190, 154), rgb(176, 148, 110),
         Textures::Five, "Helle, skandinavisch anmutende Eiche; strapazierfähig und pflegeleicht."},
        {"Solvara Räuchereiche", "1", 1380, 193, Surface::Wood, rgb(112, 78, 52), rgb(70, 46, 30), Textures::FiveNumber,
         "Dunkle Räuchereiche mit markanten Ästen, matt lackiert."},
        {"Hallstein Buche Dämmerung", "1", 1285, 192, Surface::Wood, rgb(190, 128, 92), rgb(150, 96, 66),
         Textures::Five, "Rötlich schimmernde Buche, gleichmäßig und ruhig im Bild."},
        {"Hallstein Ahorn Kreideweiß", "1", 1285, 192, Surface::Wood, rgb(226, 218, 204), rgb(196, 186, 170),
         Textures::One, "Fast weißer Ahorn für helle, freundliche Räume; eine Dielenoptik ohne Fugenversatz."},
        {"Hallstein Nussbaum Königlich", "1", 1380, 244, Surface::Wood, rgb(104, 70, 48), rgb(66, 42, 28),
         Textures::Five, "Edler Nussbaum in breiter Landhausdiele, ideal für großzügige Wohnzimmer."},
        {"Brückner Kiefer Gebürstet", "1", 1200, 190, Surface::Wood, rgb(214, 170, 110), rgb(180, 130, 76),
         Textures::OneWithAll, "Gebürstete Kiefer mit fühlbarer Struktur – rustikal und gemütlich."},
        {"Brückner Lärche Fjällgrau", "1", 1200, 190, Surface::Wood, rgb(168, 160, 150), rgb(126, 118, 108),
         Textures::NoThird, "Grau gekalkte Lärche im nordischen Stil, unempfindlich gegen Kratzer."},
        // Parkett
        {"Lindtal Eiche Landhausdiele", "2", 2200, 207, Surface::Wood, rgb(190, 146, 96), rgb(146, 104, 62),
         Textures::Five, "Echtholz-Landhausdiele aus europäischer Eiche, naturgeölt, 14 mm Gesamtstärke."},
        {"Lindtal Esche Perlgrau", "2", 2200, 207, Surface::Wood, rgb(196, 188, 176), rgb(150, 142, 130),
         Textures::Five, "Perlgrau geölte Esche mit lebendiger Struktur; mehrfach abschleifbar."},
        {"Lindtal Kirschbaum Amerikanisch", "2", 1845, 188, Surface::Wood, rgb(170, 100, 66), rgb(128, 70, 44),
         Textures::NoBottom, "Amerikanischer Kirschbaum, der mit den Jahren schön nachdunkelt."},
        {"Oberau Eiche Geölt", "2", 1845, 188, Surface::Wood, rgb(182, 140, 94), rgb(140, 100, 62), Textures::Five,
         "Klassisches Eichenparkett, geölt, für Fußbodenheizung geeignet."},
        {"Oberau Bambus Karamell", "2", 1850, 190, Surface::Wood, rgb(196, 146, 92), rgb(160, 110, 64),
         Textures::OneAsNumber, "Karamellfarbener Bambus – härter als Eiche und schnell nachwachsend."},
        {"Oberau Merbau Glühend", "2", 1850, 190, Surface::Wood, rgb(132, 66, 40), rgb(94, 44, 26), Textures::Five,
         "Tiefrotes Merbau-Parkett mit feinen goldenen Einschlüssen."},
        // Vinylboden
        {"Fennrich Eiche Sandbeige", "3", 1220, 180, Surface::Wood, rgb(204, 176, 140), rgb(170, 140, 104),
         Textures::Five, "Wasserfester Vinylboden in sandiger Eichenoptik, ideal für Küche und Bad."},
        {"Fennrich Eiche Rauchgrau", "3", 1220, 180, Surface::Wood, rgb(138, 128, 118), rgb(100, 92, 84),
         Textures::Five, "Rauchgraue Eiche, fußwarm und trittschalldämmend."},
        {"Fennrich Pinie Provence", "3", 1210, 176, Surface::Wood, rgb(222, 200, 166), rgb(190, 162, 124),
         Textures::NoBottom, "Sonnige Pinie im Landhausstil; robust genug für Flur und Diele."},
        {"Fennrich Beton Anthrazit", "3", 1210, 176, Surface::StonePlank, rgb(92, 94, 98), rgb(64, 66, 70),
         Textures::Five, "Industrielle Betonoptik in Anthrazit, pflegeleicht und fleckunempfindlich."},
        {"Fennrich Schiefer Dunkel", "3", 1220, 180, Surface::StonePlank, rgb(70, 74, 80), rgb(44, 46, 52),
         Textures::FiveNumber, "Dunkler Schiefer mit leichtem Glanz – die Wärme von Vinyl, der Look von Stein."},
        {"Fennrich Walnuss Mokka", "3", 1220, 180, Surface::Wood, rgb(110, 80, 60), rgb(76, 52, 38), Textures::Five,
         "Mokkabraune Walnuss, elegant und ruhig."},
        // Fliesen
        {"Terraforma Marmor Carrara", "4", 600, 300, Surface::Tile, rgb(236, 234, 230), rgb(150, 150, 156),
         Textures::Five, "Weißer Marmor mit grauen Adern; Feinsteinzeug, frostsicher und rutschhemmend."},
        {"Terraforma Travertin Römisch", "4", 600, 300, Surface::Tile, rgb(220, 200, 170), rgb(176, 150, 116),
         Textures::Five, "Warmer Travertin in römischem Verband, für Innen- und Außenbereiche."},
        {"Terraforma Feinsteinzeug Grau", "4", 600, 300, Surface::Tile, rgb(150, 150, 148), rgb(112, 112, 110),
         Textures::Five, "Schlichtes graues Feinsteinzeug, kalibriert und rektifiziert."},
        {"Terraforma Terrakotta Sonnengelb", "4", 400, 200, Surface::Tile, rgb(200, 120, 70), rgb(160, 84, 46),
         Textures::One, "Handgeformte Terrakotta in sonnigem Gelbrot, mediterranes Flair für die Küche."},
        {"Terraforma Zementoptik Hellgrau", "4", 600, 300, Surface::Tile, rgb(200, 198, 192), rgb(166, 164, 158),
         Textures::Five, "Zementfliese in hellem Grau – zeitlos und gut kombinierbar."},
        // Designboden
        {"Veltmann Eiche Fischgrät", "5", 720, 120, Surface::Wood, rgb(186, 142, 96), rgb(144, 104, 66),
         Textures::Five, "Designboden im Fischgrätmuster, elegant wie Altbauparkett."},
        {"Veltmann Eiche Weiß Geölt", "5", 1510, 228, Surface::Wood, rgb(224, 210, 188), rgb(190, 172, 146),
         Textures::Five, "Weiß geölte Eiche in Überlänge, fugenarm verlegt."},
        {"Veltmann Ulme Antik", "5", 1510, 228, Surface::Wood, rgb(150, 108, 74), rgb(108, 74, 48),
         Textures::SecondNull, "Antik gebürstete Ulme mit Rissen und Ästen, Charakter pur."},
        {"Veltmann Hickory Rustikal", "5", 1510, 228, Surface::Wood, rgb(180, 136, 98), rgb(120, 84, 56),
         Textures::Five, "Rustikaler Hickory mit starken Farbkontrasten zwischen den Dielen."},
        // Korkboden
        {"Korkwerk Natur Grob", "7", 905, 295, Surface::Cork, rgb(186, 140, 92), rgb(132, 92, 56), Textures::Five,
         "Naturkork in grober Körnung – fußwarm, elastisch und schalldämmend."},
        {"Korkwerk Weiß Fein", "7", 905, 295, Surface::Cork, rgb(228, 220, 206), rgb(196, 180, 156),
         Textures::NoElement4, "Weiß lasierter Feinkork für helle, ruhige Räume."},
        {"Korkwerk Mokka Gesprenkelt", "7", 905, 295, Surface::Cork, rgb(118, 84, 58), rgb(70, 48, 32),
         Textures::Five, "Mokkafarbener Kork mit hellen Sprenkeln, angenehm weich unter den Füßen."},
        // Teppichboden
        {"Flauschwerk Velours Sandstein", "19", 4000, 5000, Surface::Carpet, rgb(200, 184, 160), rgb(170, 152, 128),
         Textures::One, "Weicher Velours in Sandstein, dicht gewebt und fleckgeschützt."},
        {"Flauschwerk Schlinge Graphit", "19", 4000, 5000, Surface::Carpet, rgb(84, 86, 92), rgb(60, 62, 66),
         Textures::One, "Robuster Schlingenteppich in Graphit für stark begangene Flure."},
        {"Flauschwerk Saxony Moosgrün", "19", 4000, 5000, Surface::Carpet, rgb(96, 120, 76), rgb(70, 92, 54),
         Textures::One, "Hochfloriger Saxony in sattem Moosgrün – gemütlich fürs Kinderzimmer."},
        {"Flauschwerk Berber Wollweiß", "19", 5000, 4000, Surface::Carpet, rgb(232, 226, 212), rgb(196, 186, 166),
         Textures::One, "Berberteppich aus Schurwolle in Wollweiß, natürlich meliert."},
        {"Flauschwerk Frisé Bordeaux", "19", 4000, 4000, Surface::Carpet, rgb(120, 34, 46), rgb(86, 22, 32),
         Textures::One, "Gekräuselter Frisé in Bordeaux, strapazierfähig und elegant."},
        // Teppichfliesen
        {"Quadra Teppichfliese Anthrazit", "20", 500, 500, Surface::CarpetTile, rgb(70, 72, 76), rgb(50, 52, 56),
         Textures::One, "Selbstliegende Teppichfliese in Anthrazit, einzeln austauschbar."},
        {"Quadra Teppichfliese Blaugrau", "20", 500, 500, Surface::CarpetTile, rgb(98, 112, 128), rgb(72, 84, 98),
         Textures::One, "Blaugraue Teppichfliese fürs Büro, antistatisch ausgerüstet."},
        {"Quadra Teppichfliese Mohnrot", "20", 500, 500, Surface::CarpetTile, rgb(176, 50, 42), rgb(134, 32, 28),
         Textures::One, "Leuchtend mohnrote Teppichfliese – ein Farbakzent für jeden Raum."},
    };
    return rows;
}

// Plank pictures: 0.19303 m by 1.37859 m quads, long side vertical.
constexpr int kPlankTextureWidth = 140;
// Width and height keep the quad's proportions: 0.19303 / 1.37859 is 0.140, so 1000 pixels of
// height go with 140 of width.
constexpr int kPlankTextureHeight = 1000;
// One carpet cell, 0.995 m by 1.072 m.
constexpr int kCarpetTextureWidth = 512;
// 512 * 1.072 / 0.995 is 551.6, rounded to 552, so the cell is not stretched.
constexpr int kCarpetTextureHeight = 552;

// Describes a row for the renderer, in metres. The seed comes from the caller because a covering
// and the category photo that borrows its look use different ones.
Look lookOf(const CoveringRow& row, std::uint32_t seed) {
    Look look;
    look.surface = row.surface;
    look.base = row.base;
    look.accent = row.accent;
    look.seed = seed;
    // The short side is the plank's width: 1286 by 194 gives 0.194 wide and 1.286 long. It has to
    // be set before the length, which for tiles is computed from it: 600 by 300 gives 0.3 * 1000 /
    // 140, about 2.14, the proportions of the texture itself.
    look.plankWidth = row.height / 1000.0;
    // A tile covering's texture is a strip of square tiles of its short side.
    look.plankLength = row.surface == Surface::Tile ? look.plankWidth * kPlankTextureHeight / kPlankTextureWidth
                                                    : row.width / 1000.0;
    // Replaces both values just set: a carpet row holds sizes such as 4000 by 5000, while its
    // texture shows one cell.
    if (row.surface == Surface::Carpet || row.surface == Surface::CarpetTile) {
        look.plankWidth = 0.995;
        look.plankLength = 1.072;
    }
    return look;
}

// Gives 1286 or "1286". Catalogue::wholeNumber reads both forms back.
json wholeNumberField(std::int64_t value, bool asText) {
    return asText ? json(std::to_string(value)) : json(value);
}

// One instance serves coverings and categories alike; its map is moved into the Catalogue at the
// end.
struct Builder {
    std::map<std::string, PictureSource> pictures;

    // Returns the path so that registering a picture and naming it in the entry are one
    // expression. A path used twice keeps only the later recipe, so names within one picture
    // folder must give different slugs.
    std::string add(const std::string& path, const PictureRecipe& recipe) {
        pictures[path] = PictureSource{recipe, {}};
        return path;
    }
};

// Callers pass the encoding that also goes into the recipe, so the ending of the path matches the
// format of the bytes.
const char* extension(Encoding e) { return e == Encoding::Png ? ".png" : ".jpg"; }

// The different moduli of index mix the variants across the rows. Index 1, for example, gets id
// 101, seed 1037, sizes as text, a JPEG photo, PNG textures and a "zeit" sent as a number.
json makeCovering(Builder& builder, const CoveringRow& row, int index) {
    auto seed = static_cast<std::uint32_t>(1000 + index * 37);
    Look look = lookOf(row, seed);
    std::string slug = pictureSlug(row.name);
    bool carpet = row.surface == Surface::Carpet || row.surface == Surface::CarpetTile;

    json entry;
    entry["bodenbelag_id"] = 100 + index;
    entry["bodenbelag_name"] = row.name;
    entry["bodenbelag_title"] = row.name;
    entry["bodenbelag_description"] = row.description;
    entry["bodenbelag_category"] = row.category;
    // Both forms of a whole number occur in the real service's answers.
    bool sizeAsText = index % 3 == 1;
    entry["bodenbelag_size_width"] = wholeNumberField(row.width, sizeAsText);
    entry["bodenbelag_size_height"] = wholeNumberField(row.height, sizeAsText);

    Encoding photoEncoding = index % 5 == 2 ? Encoding::Png : Encoding::Jpeg;
    entry["bodenbelag_detail_img_url"] = builder.add(
        "/bilder/bodenbelaege/" + slug + extension(photoEncoding),
        PictureRecipe{look, PictureKind::Photo, 0, 400, 400, photoEncoding});

    Encoding textureEncoding = index % 4 == 1 ? Encoding::Png : Encoding::Jpeg;
    // Calling this registers the picture at once, so it may only be called for a field that is
    // really sent. The look is the same for all textures of a covering; the variant, 0 to 4, tells
    // their recipes apart.
    auto texture = [&](const char* suffix, int variant) {
        PictureRecipe recipe = carpet ? PictureRecipe{look, PictureKind::CarpetTexture, variant, kCarpetTextureWidth,
                                                kCarpetTextureHeight, textureEncoding}
                                  : PictureRecipe{look, PictureKind::PlankTexture, variant, kPlankTextureWidth,
                                                kPlankTextureHeight, textureEncoding};
        return builder.add("/bilder/texturen/" + slug + "_" + suffix + extension(textureEncoding), recipe);
    };

    // The default covers the rows with missing or null fields too: they still announce "5".
    // OneWithAll announces "1" like One and differs only in the fields added below.
    switch (row.textures) {
        case Textures::One:
        case Textures::OneWithAll:
            entry["bodenbelag_textur"] = "1";
            break;
        case Textures::FiveNumber:
            entry["bodenbelag_textur"] = 5;
            break;
        case Textures::OneAsNumber:
            entry["bodenbelag_textur"] = 1;
            break;
        default:
            entry["bodenbelag_textur"] = "5";
            break;
    }
    // Sent for each covering, whatever its texture case.
    entry["bodenbelag_textur_1"] = texture("1", 0);
    if (row.textures != Textures::One) {
        // Here the key stays in the entry with a JSON null, while the cases below leave the key
        // out altogether. Neither registers a picture.
        if (row.textures == Textures::SecondNull)
            entry["bodenbelag_textur_2"] = nullptr;
        else
            entry["bodenbelag_textur_2"] = texture("2", 1);
        if (row.textures != Textures::NoThird) entry["bodenbelag_textur_3"] = texture("3", 2);
        // NoElement4 drops both halves, NoBottom only the lower one, which is why the second test
        // sits inside the first.
        if (row.textures != Textures::NoElement4) {
            entry["bodenbelag_textur_4_top"] = texture("4_top", 3);
            if (row.textures != Textures::NoBottom) entry["bodenbelag_textur_4_bottom"] = texture("4_bottom", 4);
        }
    }
    // Two days per row plus zero to six hours, so times rise with the index and no two coverings
    // share one: row 6 lies 12 days and 6 hours after the base, row 7 exactly 14 days.
    std::int32_t zeit = kBaseTime + index * 2 * kDay + 3600 * (index % 7);
    entry["zeit"] = wholeNumberField(zeit, index % 4 == 3);
    return entry;
}

}  // namespace

// Turns a UTF-8 name into the file name part of a picture path: "Hallstein Buche Dämmerung"
// becomes "hallstein-buche-daemmerung". Different names can meet in one slug, since "ä" and "ae"
// come out alike.
std::string pictureSlug(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Unsigned, because a plain char may be negative: it would then never equal 0xC3, and
        // std::isalnum is undefined for such values.
        auto c = static_cast<unsigned char>(name[i]);
        // 0xC3 leads the two-byte UTF-8 characters that include the German umlauts and ß. The
        // second byte is consumed here as well, and both letter cases give the same lower-case
        // text. The bound keeps a name ending in a lone 0xC3 from being read past its end.
        if (c == 0xC3 && i + 1 < name.size()) {
            auto next = static_cast<unsigned char>(name[++i]);
            switch (next) {
                case 0xA4: case 0x84: out += "ae"; break;
                case 0xB6: case 0x96: out += "oe"; break;
                case 0xBC: case 0x9C: out += "ue"; break;
                case 0x9F: out += "ss"; break;
                case 0xA9: case 0x89: out += "e"; break;
                default: out += "_"; break;
            }
            continue;
        }
        // Other characters outside ASCII are handled byte by byte, so in the C locale a three-byte
        // dash becomes "___".
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
        else if (c == ' ' || c == '-')
            out += '-';
        else
            out += '_';
    }
    return out;
}

// Entries keep the order of the tables. The lists and the picture map are handed over together, so
// each path in an entry has its recipe in the catalogue.
std::unique_ptr<Catalogue> makeDemoCatalogue() {
    Builder builder;
    const auto& rows = coveringRows();
    json coverings = json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) coverings.push_back(makeCovering(builder, rows[i], static_cast<int>(i)));

    json categories = json::array();
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        const CategoryRow& row = kCategories[i];
        // The category photo borrows material, colours and sizes from this covering but has its
        // own seed, from 7000 up; the 40 coverings use 1000 to 2443.
        const CoveringRow& shown = rows[static_cast<std::size_t>(row.representative)];
        Encoding encoding = i % 2 == 1 ? Encoding::Png : Encoding::Jpeg;
        Look look = lookOf(shown, static_cast<std::uint32_t>(7000 + i * 13));
        json entry;
        entry["id"] = row.id;
        entry["category"] = row.name;
        entry["title"] = row.name;
        entry["imgurl"] = builder.add("/bilder/kategorien/" + pictureSlug(row.name) + extension(encoding),
                                      PictureRecipe{look, PictureKind::Photo, 0, 480, 400, encoding});
        // Positions 2 and 5, Vinylboden and Korkboden, send their time as text.
        entry["zeit"] = wholeNumberField(row.zeit, i % 3 == 2);
        categories.push_back(std::move(entry));
    }

    std::int32_t newest = 0;
    // The references avoid copying both lists into the initializer list. Reading "zeit" from a
    // const entry requires the key to exist, which both loops above ensure, and wholeNumber lets
    // times sent as text count too. This has to happen before the lists are moved away below.
    for (const auto& list : {std::cref(categories), std::cref(coverings)})
        for (const auto& entry : list.get()) newest = std::max(newest, Catalogue::wholeNumber(entry["zeit"]).value_or(0));
    // The server time starts an hour after the newest entry. With these tables that entry is
    // Teppichfliesen, 89 days after the base, so the time is 1680220800 + 3600 = 1680224400, and a
    // later touch gives a "zeit" above all others.
    return std::make_unique<Catalogue>(std::move(categories), std::move(coverings), std::move(builder.pictures),
                                       newest + 3600);
}

}  // namespace korva::service
