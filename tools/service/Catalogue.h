#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/service/PictureRenderer.h"

namespace korva::service {

struct Picture {
    std::string contentType;
    std::vector<std::uint8_t> bytes;
};

// Where a picture's bytes come from: drawn on first request, or a file of a
// catalogue folder.
struct PictureSource {
    std::optional<PictureRecipe> recipe;
    std::filesystem::path file;
};

// The catalogue as the service hands it out: the two lists in their exact
// wire form (numbers stay numbers, digit strings stay strings), the pictures
// under "/bilder/..." and the server time. Picture addresses are kept as
// paths and made absolute with the address the server listens on when a list
// is sent. Safe to use from several request threads.
class Catalogue {
public:
    static constexpr std::string_view kPicturePrefix = "/bilder/";

    Catalogue(nlohmann::json categories, nlohmann::json coverings, std::map<std::string, PictureSource> pictures,
              std::int32_t serverTime);

    // A folder holding "kategorie.json", "bodenbelag.json" and the pictures
    // under "bilder/". The server time starts at the newest "zeit".
    static std::unique_ptr<Catalogue> fromFolder(const std::filesystem::path& dir, std::string& error);
    // Writes the lists and every picture in the layout fromFolder reads.
    bool writeTo(const std::filesystem::path& dir, std::string& error) const;

    std::string categoryList(std::string_view baseUrl) const;
    std::string coveringList(std::string_view baseUrl) const;
    std::int32_t serverTime() const;

    // Makes the category or covering of that name newer: its "zeit" becomes
    // the server time + 1, and so does the server time. nullopt for an
    // unknown name.
    std::optional<std::int32_t> touch(std::string_view name);

    // path as requested, e.g. "/bilder/texturen/x_1.jpg".
    std::optional<Picture> picture(std::string_view path) const;
    std::vector<std::string> picturePaths() const;
    // Draws every generated picture not drawn yet on `threads` threads, in
    // the order the lists name them (the order a first load asks for them),
    // until all are drawn or `stop` is set. Each is drawn once: a request
    // for one being drawn waits for it, one for another draws beside it.
    void drawAll(unsigned threads, const std::atomic<bool>& stop) const;

    // Copies of the lists with paths, not addresses (for tests and tools).
    nlohmann::json categories() const;
    nlohmann::json coverings() const;

    // A "zeit"-like field read as the app reads a whole number: a JSON
    // integer or a string of decimal digits; nullopt otherwise.
    static std::optional<std::int32_t> wholeNumber(const nlohmann::json& value);

private:
    std::string listWithAddresses(const nlohmann::json& list, std::string_view baseUrl) const;
    // A list as sent, made once per address and change: every start of the
    // app asks for both lists, some twice.
    struct SentList {
        std::string baseUrl;
        std::string text;
        bool valid = false;
    };
    const std::string& sent(SentList& cache, const nlohmann::json& list, std::string_view baseUrl) const;

    mutable std::mutex mutex_;
    nlohmann::json categories_;
    nlohmann::json coverings_;
    std::int32_t serverTime_;
    mutable SentList sentCategories_, sentCoverings_;
    std::map<std::string, PictureSource> pictures_;
    struct Drawn {
        std::once_flag once;
        std::shared_ptr<const Picture> picture;
    };
    std::shared_ptr<const Picture> drawn(const std::string& path, const PictureRecipe& recipe) const;
    mutable std::mutex pictureMutex_;  // rendered_ itself, not the drawing
    mutable std::map<std::string, std::shared_ptr<Drawn>> rendered_;
};

}  // namespace korva::service
