/*
 * Keeps the category and covering lists with their pictures, and hands them out as JSON text and
 * image bytes. touch() gives an entry a newer time and drops the cached list texts, which the next
 * request builds again. Pictures come from a file, read at each request, or from a recipe, drawn
 * once and kept. mutex_ guards the lists, the time and the cached texts, while pictureMutex_
 * guards only the table of drawn pictures. pictures_ is read without a lock, so it must not change
 * once the object is shared.
 */
#include "tools/service/Catalogue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

namespace korva::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The fields that can hold a picture address. listWithAddresses() completes only these, and
// drawAll() takes its order from them, so a new picture field has to be added here.
constexpr std::array<const char*, 7> kAddressFields{
    "imgurl",
    "bodenbelag_detail_img_url",
    "bodenbelag_textur_1",
    "bodenbelag_textur_2",
    "bodenbelag_textur_3",
    "bodenbelag_textur_4_top",
    "bodenbelag_textur_4_bottom",
};

// Calls `use` with each address field (a JSON string) of each entry of `list`.
template <class List, class Use>
void forEachAddress(List& list, Use use) {
    // Goes entry by entry, with the fields in the order of the table. Fields that are missing,
    // null or otherwise not a string are skipped.
    for (auto& entry : list)
        for (const char* field : kAddressFields) {
            auto it = entry.find(field);
            if (it != entry.end() && it->is_string()) use(*it);
        }
}

constexpr const char* kCategoryFile = "kategorie.json";
constexpr const char* kCoveringFile = "bodenbelag.json";

std::string contentTypeFor(const fs::path& file) {
    std::string ext = file.extension().string();
    // Lower case makes .JPG match too. The unsigned char matters because tolower is undefined for
    // negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    return "application/octet-stream";
}

std::string contentTypeFor(const PictureRecipe& recipe) {
    return recipe.encoding == Encoding::Png ? "image/png" : "image/jpeg";
}

std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // Only a real read error counts. An empty file sets the fail bit on `out`, not the bad bit on
    // `in`, and comes back as an empty string.
    if (in.bad()) return std::nullopt;
    return out.str();
}

bool writeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, so that an error in the last flush, such as a full disk, is still
    // noticed.
    out.close();
    return static_cast<bool>(out);
}

std::optional<json> readList(const fs::path& file, std::string& error) {
    auto text = readFile(file);
    if (!text) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    // With exceptions off, broken JSON gives a discarded value, which is no array either and so
    // ends in the same error.
    json list = json::parse(*text, nullptr, false);
    if (!list.is_array()) {
        error = file.string() + " is no JSON array";
        return std::nullopt;
    }
    // Checked once here so that later code can call find() and [] on the entries, which throw on
    // other JSON types.
    for (const auto& entry : list)
        if (!entry.is_object()) {
            error = file.string() + " holds an entry that is no object";
            return std::nullopt;
        }
    return list;
}

// Entries without a usable time are passed over; an empty list gives 0.
std::int32_t newestTime(const json& list) {
    std::int32_t newest = 0;
    for (const auto& entry : list)
        if (auto zeit = entry.contains("zeit") ? Catalogue::wholeNumber(entry["zeit"]) : std::nullopt)
            newest = std::max(newest, *zeit);
    return newest;
}

// Returns the first match as a pointer into the list, valid only while the list keeps its elements
// in place.
json* findByName(json& list, const char* field, std::string_view name) {
    for (auto& entry : list) {
        auto it = entry.find(field);
        if (it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == name) return &entry;
    }
    return nullptr;
}

}  // namespace

Catalogue::Catalogue(json categories, json coverings, std::map<std::string, PictureSource> pictures,
                     std::int32_t serverTime)
    : categories_(std::move(categories)),
      coverings_(std::move(coverings)),
      serverTime_(serverTime),
      pictures_(std::move(pictures)) {}

// A time may be sent as a number or as a digit string. Fractions such as 17.0 and other JSON types
// give nullopt.
std::optional<std::int32_t> Catalogue::wholeNumber(const json& value) {
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(n);
    }
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    std::int32_t n = 0;
    // from_chars stops at the first character that does not fit, so the end is compared too: "17"
    // gives 17, while "17a" and an empty string are refused. A value beyond 32 bits comes back in
    // ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

std::unique_ptr<Catalogue> Catalogue::fromFolder(const fs::path& dir, std::string& error) {
    auto categories = readList(dir / kCategoryFile, error);
    if (!categories) return nullptr;
    auto coverings = readList(dir / kCoveringFile, error);
    if (!coverings) return nullptr;
    std::map<std::string, PictureSource> pictures;
    fs::path pictureDir = dir / "bilder";
    std::error_code ec;
    // A folder without pictures is accepted; the lists alone make a catalogue.
    if (fs::is_directory(pictureDir, ec)) {
        for (auto it = fs::recursive_directory_iterator(pictureDir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            // The key is the prefix plus the path below the picture folder, with forward slashes
            // on any platform: bilder/a/b.jpg is stored under kPicturePrefix followed by a/b.jpg.
            std::string rel = fs::relative(it->path(), pictureDir, ec).generic_string();
            if (ec) break;
            pictures[std::string(kPicturePrefix) + rel] = PictureSource{std::nullopt, it->path()};
        }
        if (ec) {
            error = "cannot list " + pictureDir.string() + ": " + ec.message();
            return nullptr;
        }
    }
    // Starts at the newest time in either list, so the first touch() is newer than every readable
    // entry time: with 1500 as the newest, it gives 1501.
    std::int32_t time = std::max(newestTime(*categories), newestTime(*coverings));
    return std::make_unique<Catalogue>(std::move(*categories), std::move(*coverings), std::move(pictures), time);
}

// Writes the layout that fromFolder() reads, with the addresses as stored, without a base URL. It
// stops at the first failure and leaves the files written so far.
bool Catalogue::writeTo(const fs::path& dir, std::string& error) const {
    std::error_code ec;
    fs::create_directories(dir / "bilder", ec);
    if (ec) {
        error = "cannot create " + (dir / "bilder").string() + ": " + ec.message();
        return false;
    }
    if (!writeFile(dir / kCategoryFile, categories().dump(2, ' ', false)) ||
        !writeFile(dir / kCoveringFile, coverings().dump(2, ' ', false))) {
        error = "cannot write the lists into " + dir.string();
        return false;
    }
    for (const auto& path : picturePaths()) {
        auto pic = picture(path);
        if (!pic || pic->bytes.empty()) {
            error = "cannot draw " + path;
            return false;
        }
        // Reverses the key made in fromFolder(); each picture key must therefore begin with
        // kPicturePrefix.
        fs::path file = dir / "bilder" / fs::path(path.substr(kPicturePrefix.size()));
        fs::create_directories(file.parent_path(), ec);
        std::string_view bytes(reinterpret_cast<const char*>(pic->bytes.data()), pic->bytes.size());
        if (ec || !writeFile(file, bytes)) {
            error = "cannot write " + file.string();
            return false;
        }
    }
    return true;
}

std::string Catalogue::listWithAddresses(const json& list, std::string_view baseUrl) const {
    // Works on a copy, so the stored addresses stay independent of the base URL a client used.
    json out = list;
    forEachAddress(out, [&](json& address) {
        const auto& value = address.get_ref<const std::string&>();
        // Only addresses that begin with a slash are completed: with base B, /a.jpg becomes
        // B/a.jpg. Full addresses and empty strings go out as they are.
        if (!value.empty() && value.front() == '/') address = std::string(baseUrl) + value;
    });
    // Compact output; the last argument leaves umlauts as UTF-8 instead of escaping them.
    return out.dump(-1, ' ', false);
}

// The caller must hold mutex_, because the result refers into the cache. Each list keeps one text,
// for the latest base URL, so clients that alternate between two base URLs cause a rebuild each
// time.
const std::string& Catalogue::sent(SentList& cache, const json& list, std::string_view baseUrl) const {
    if (!cache.valid || cache.baseUrl != baseUrl) {
        cache.text = listWithAddresses(list, baseUrl);
        cache.baseUrl = baseUrl;
        cache.valid = true;
    }
    return cache.text;
}

std::string Catalogue::categoryList(std::string_view baseUrl) const {
    std::lock_guard lock(mutex_);
    // The returned string is copied before the lock is released, so a later rebuild cannot change
    // it under the caller.
    return sent(sentCategories_, categories_, baseUrl);
}

std::string Catalogue::coveringList(std::string_view baseUrl) const {
    std::lock_guard lock(mutex_);
    return sent(sentCoverings_, coverings_, baseUrl);
}

json Catalogue::categories() const {
    std::lock_guard lock(mutex_);
    return categories_;
}

json Catalogue::coverings() const {
    std::lock_guard lock(mutex_);
    return coverings_;
}

std::int32_t Catalogue::serverTime() const {
    std::lock_guard lock(mutex_);
    return serverTime_;
}

std::optional<std::int32_t> Catalogue::touch(std::string_view name) {
    std::lock_guard lock(mutex_);
    // Coverings come first, so a name found in both lists touches the covering.
    json* entry = findByName(coverings_, "bodenbelag_name", name);
    if (!entry) entry = findByName(categories_, "category", name);
    if (!entry) return std::nullopt;
    // The time scale is 32 bits wide; at its end nothing can become newer.
    if (serverTime_ == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    // Counts up from the newest time instead of reading a clock, so two touches within one second
    // still get different times.
    serverTime_ += 1;
    // An entry without the field gets it here as null, and then a number below.
    json& zeit = (*entry)["zeit"];
    // Keep the form the entry was sent in, so a digit string stays one.
    if (zeit.is_string())
        zeit = std::to_string(serverTime_);
    else
        zeit = serverTime_;
    sentCategories_.valid = sentCoverings_.valid = false;
    return serverTime_;
}

// nullopt stands for an unknown path, an unreadable file or a recipe that produced no bytes.
std::optional<Picture> Catalogue::picture(std::string_view path) const {
    auto source = pictures_.find(std::string(path));
    if (source == pictures_.end()) return std::nullopt;
    if (!source->second.recipe) {
        auto bytes = readFile(source->second.file);
        if (!bytes) return std::nullopt;
        return Picture{contentTypeFor(source->second.file), std::vector<std::uint8_t>(bytes->begin(), bytes->end())};
    }
    auto picture = drawn(source->first, *source->second.recipe);
    if (picture->bytes.empty()) return std::nullopt;
    return *picture;
}

// Drawn outside the map's lock: with the lock held, a fresh service drew one
// picture at a time for every request thread, and a first load of the demo
// catalogue waited some 20 s for it.
std::shared_ptr<const Picture> Catalogue::drawn(const std::string& path, const PictureRecipe& recipe) const {
    // The slot is shared, so it can be used after the lock is released. Threads asking for the
    // same path wait at call_once for one drawing, while other paths are drawn in parallel. An
    // empty result is kept as well and not tried again.
    std::shared_ptr<Drawn> slot;
    {
        std::lock_guard lock(pictureMutex_);
        auto& entry = rendered_[path];
        if (!entry) entry = std::make_shared<Drawn>();
        slot = entry;
    }
    std::call_once(slot->once, [&] {
        slot->picture = std::make_shared<const Picture>(Picture{contentTypeFor(recipe), renderPicture(recipe)});
    });
    return slot->picture;
}

// Draws ahead of the requests and returns when the work is done or stopped. Pictures go in the
// order the lists name them, then those no list mentions.
void Catalogue::drawAll(unsigned threads, const std::atomic<bool>& stop) const {
    std::vector<std::string> order;
    std::set<std::string> listed;
    auto add = [&](const std::string& path) {
        auto source = pictures_.find(path);
        // Addresses that are not in the catalogue and pictures read from files need no drawing.
        // The set keeps a picture used by several entries from being queued twice.
        if (source != pictures_.end() && source->second.recipe && listed.insert(path).second) order.push_back(path);
    };
    {
        // Held only while the order is gathered, so list requests are not blocked during the
        // drawing.
        std::lock_guard lock(mutex_);
        for (const json* list : {&categories_, &coverings_})
            forEachAddress(*list, [&](const json& address) { add(address.get<std::string>()); });
    }
    for (const auto& [path, source] : pictures_) add(path);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The shared counter gives each index to one thread. `stop` is looked at between pictures,
        // so a drawing already begun is finished.
        for (std::size_t i = next++; i < order.size() && !stop; i = next++)
            drawn(order[i], *pictures_.at(order[i]).recipe);
    };
    std::vector<std::thread> pool;
    // The calling thread works too: 4 starts three more, while 0 and 1 start none.
    for (unsigned t = 1; t < std::max(threads, 1u); ++t) pool.emplace_back(work);
    work();
    // The threads use `order` and `next` by reference, so they must end before this function
    // returns.
    for (std::thread& t : pool) t.join();
}

std::vector<std::string> Catalogue::picturePaths() const {
    std::vector<std::string> paths;
    paths.reserve(pictures_.size());
    for (const auto& [path, source] : pictures_) paths.push_back(path);
    return paths;
}

}  // namespace korva::service
