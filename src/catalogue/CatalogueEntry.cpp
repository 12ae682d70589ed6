/*
 * Translates JSON entries of the two catalogue lists into plain structs for the loader. The read
 * functions copy the fields, and textureDownloads then turns a covering's texture fields into an
 * ordered list of fetches. newerEntryCount works on the raw list instead and compares stamps
 * without building entries.
 */
#include "CatalogueEntry.h"

#include "platform/json/JsonValue.h"

namespace korva {
namespace {

// Keeps a missing field apart from an empty one: absent gives nullopt, while "" comes back as a
// present, empty text.
std::optional<std::string> presentText(const JsonValue& entry, const char* field) {
    JsonValue value = entry.member(field);
    if (value.isAbsent()) return std::nullopt;
    return value.text();
}

}  // namespace

CategoryEntry CategoryEntry::read(const JsonValue& entry) {
    CategoryEntry e;
    e.title = entry.member("title").text();
    e.imgurl = entry.member("imgurl").text();
    e.zeit = entry.member("zeit").number();
    return e;
}

CoveringEntry CoveringEntry::read(const JsonValue& entry) {
    CoveringEntry e;
    e.title = entry.member("bodenbelag_title").text();
    e.category = entry.member("bodenbelag_category").text();
    e.width = entry.member("bodenbelag_size_width").text();
    e.height = entry.member("bodenbelag_size_height").text();
    e.detailUrl = entry.member("bodenbelag_detail_img_url").text();
    e.oneTexture = entry.member("bodenbelag_textur").equals("1");
    e.textur1 = presentText(entry, "bodenbelag_textur_1");
    e.textur2 = presentText(entry, "bodenbelag_textur_2");
    e.textur3 = presentText(entry, "bodenbelag_textur_3");
    e.textur4Top = presentText(entry, "bodenbelag_textur_4_top");
    e.textur4Bottom = presentText(entry, "bodenbelag_textur_4_bottom");
    e.zeit = entry.member("zeit").number();
    return e;
}

std::vector<TextureDownload> CoveringEntry::textureDownloads() const {
    std::vector<TextureDownload> out;
    auto add = [&](const char* field, const std::optional<std::string>& url, TextureElement element) {
        // Only absence skips an element; a present but empty address still produces a download
        // entry.
        if (url) out.push_back({field, *url, element});
    };
    add("bodenbelag_textur_1", textur1, TextureElement::One);
    // With all five texture fields present, a one-texture covering yields one download and any
    // other covering five.
    if (oneTexture) return out;
    add("bodenbelag_textur_2", textur2, TextureElement::Two);
    add("bodenbelag_textur_3", textur3, TextureElement::Three);
    add("bodenbelag_textur_4_top", textur4Top, TextureElement::FourTop);
    add("bodenbelag_textur_4_bottom", textur4Bottom, TextureElement::FourBottom);
    return out;
}

// Strictly newer counts: with lastLoad 200, the stamps 100, 200 and 300 give 1.
std::int32_t newerEntryCount(const JsonValue& list, std::int32_t lastLoad) {
    std::int32_t newer = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (lastLoad < list.at(i).member("zeit").wholeNumber()) ++newer;
    return newer;
}

}  // namespace korva
