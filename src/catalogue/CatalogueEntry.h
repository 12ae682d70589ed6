#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CatalogueStore.h"

namespace korva {

class JsonValue;

// One plank texture a covering entry asks to be fetched.
struct TextureDownload {
    const char* field;
    std::string url;
    TextureElement element;
};

// A category entry of the list, read by the catalogue's reading rules.
struct CategoryEntry {
    std::string title;
    std::string imgurl;
    std::int32_t zeit = 0;  // read as a number, as the loader compares it

    static CategoryEntry read(const JsonValue& entry);
};

// A covering entry of the list, as far as the loader needs it.
struct CoveringEntry {
    std::string title;
    std::string category;
    std::string width;
    std::string height;
    std::string detailUrl;
    // Only the JSON string "1" selects the one-texture path.
    bool oneTexture = false;
    // Present when the field exists and is not null; "" counts as present.
    std::optional<std::string> textur1, textur2, textur3, textur4Top, textur4Bottom;
    std::int32_t zeit = 0;

    static CoveringEntry read(const JsonValue& entry);

    // In fetch order: on the one-texture path only element 1, else every
    // present field of elements 1, 2, 3, 4 top, 4 bottom.
    std::vector<TextureDownload> textureDownloads() const;
};

// Whole-number "zeit" of each entry, as the start-up check reads it.
std::int32_t newerEntryCount(const JsonValue& list, std::int32_t lastLoad);

}  // namespace korva
