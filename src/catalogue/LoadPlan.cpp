#include "LoadPlan.h"

#include <string_view>
#include <limits>
#include <map>
#include <set>
#include <variant>

#include "CatalogueEntry.h"
#include "CatalogueStore.h"
#include "platform/engine/Log.h"
#include "platform/json/JsonValue.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"

namespace korva {
namespace {


// Which entry holds which file name, in list order.
class Claims {
public:
    explicit Claims(bool quiet) : quiet_(quiet) {}

    struct Owner {
        std::string id;    // pass and index: two entries of one title are two owners
        std::string name;  // as the warning says it
    };

    // True when `who` may store `path`; the first collision of two entries
    // is said once for the whole run of the app, not at every plan.
    bool claim(const std::string& path, const Owner& who) {
        auto [it, fresh] = owners_.emplace(path, who);
        if (fresh || it->second.id == who.id) return true;
        if (quiet_) return false;
        static std::set<std::string> said;
        if (said.insert(it->second.id + "|" + who.id + "|" + it->second.name + "|" + who.name).second)
            Log::warning("Zwei Einträge landen in derselben Bilddatei " + path + ": " + it->second.name + " und " +
                         who.name + "; gespeichert wird nur " + it->second.name);
        return false;
    }

private:
    bool quiet_;
    std::map<std::string, Owner> owners_;
};

Claims::Owner ownerOf(const PlannedEntry& entry) {
    const bool category = entry.pass == PlannedEntry::Pass::Kategorie;
    return {(category ? "k" : "b") + std::to_string(entry.index),
            std::string(category ? "Kategorie" : "Bodenbelag") + " \"" + entry.title + "\""};
}

class Planner {
public:
    // The stored stands and each folder's files are read once for the whole
    // plan: a look-up per file (a query and a stat for each of some two
    // hundred) cost the loader milliseconds before its first download.
    Planner(const CatalogueStore& store, const LoadPlan::Stands& stands, bool quiet)
        : store_(store), stands_(stands), claims_(quiet) {}

    // Adds the file to the entry when it is the entry's to store and due.
    void consider(PlannedEntry& entry, const Claims::Owner& who, const std::string& url, const std::string& path) {
        if (!claims_.claim(path, who)) return;
        std::string key = store_.standKey(path);
        bool exists = stored(path);
        std::int64_t stand = std::numeric_limits<std::int64_t>::min();
        if (auto it = stands_.pictures.find(key); it != stands_.pictures.end()) {
            stand = it->second;
        } else if (exists) {
            stand = stands_.lastLoad;
        }
        if (!exists || stand < entry.zeit) entry.files.push_back({url, path, std::move(key)});
    }

    void classify(PlannedEntry& entry, const std::string& picture) {
        if (entry.files.empty()) return;
        entry.fetch = stored(picture) ? PlannedEntry::Fetch::Again : PlannedEntry::Fetch::First;
    }

    const CatalogueStore& store() const { return store_; }

private:
    // A file of that name in its folder (temporary ones are not stored).
    // Our paths are made of name parts joined by "/", so the last one
    // splits folder from name.
    bool stored(const std::string& path) {
        const std::string_view whole(path);
        const std::size_t slash = whole.rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? std::string_view() : whole.substr(0, slash);
        const std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
        auto it = folders_.find(folder);
        if (it == folders_.end()) {
            std::vector<std::string> names = DataFolder::listFiles(std::string(folder));
            it = folders_.emplace(std::string(folder), Names(names.begin(), names.end())).first;
        }
        return it->second.find(name) != it->second.end();
    }

    const CatalogueStore& store_;
    const LoadPlan::Stands& stands_;
    using Names = std::set<std::string, std::less<>>;
    std::map<std::string, Names, std::less<>> folders_;
    Claims claims_;
};

}  // namespace

LoadPlan::Stands LoadPlan::Stands::read(const Preferences& prefs) {
    Stands stands;
    stands.lastLoad = prefs.getInt(CatalogueStore::kLetzteAktualisierung);
    // One query for all of them; a text under such a key reads as 0, as getInt has it.
    for (const PrefEntry& entry : prefs.entriesStartingWith(CatalogueStore::kPictureStandPrefix)) {
        const int* value = std::get_if<int>(&entry.value);
        stands.pictures.emplace(entry.key, value ? *value : 0);
    }
    return stands;
}

LoadPlan LoadPlan::make(const JsonValue& categories, const JsonValue& coverings, const CatalogueStore& store,
                        const Preferences& prefs) {
    return make(categories, coverings, store, Stands::read(prefs));
}

LoadPlan LoadPlan::make(const JsonValue& categories, const JsonValue& coverings, const CatalogueStore& store,
                        const Stands& stands, Logging logging) {
    const bool quiet = logging == Logging::Quiet;
    LoadPlan plan;
    Planner planner(store, stands, quiet);
    for (std::size_t i = 0; i < categories.size(); ++i) {
        CategoryEntry source = CategoryEntry::read(categories.at(i));
        PlannedEntry entry;
        entry.pass = PlannedEntry::Pass::Kategorie;
        entry.index = i;
        entry.title = source.title;
        entry.zeit = source.zeit;
        auto picture = store.picturePath(source.title, quiet);
        entry.hasPicture = picture.has_value();
        if (picture) {
            planner.consider(entry, ownerOf(entry), source.imgurl, *picture);
            planner.classify(entry, *picture);
        }
        plan.entries_.push_back(std::move(entry));
    }
    for (std::size_t i = 0; i < coverings.size(); ++i) {
        CoveringEntry source = CoveringEntry::read(coverings.at(i));
        PlannedEntry entry;
        entry.pass = PlannedEntry::Pass::Bodenbelag;
        entry.index = i;
        entry.title = source.title;
        entry.zeit = source.zeit;
        auto picture = store.picturePath(source.title, quiet);
        entry.hasPicture = picture.has_value();
        if (picture) {
            const Claims::Owner who = ownerOf(entry);
            planner.consider(entry, who, source.detailUrl, *picture);
            for (const TextureDownload& texture : source.textureDownloads()) {
                auto file = store.texturePath(source.width, source.height, source.category, source.title,
                                              texture.element, quiet);
                if (file) planner.consider(entry, who, texture.url, *file);
            }
            planner.classify(entry, *picture);
        }
        plan.entries_.push_back(std::move(entry));
    }
    return plan;
}

std::size_t LoadPlan::dueEntries() const {
    std::size_t n = 0;
    for (const PlannedEntry& e : entries_)
        if (!e.files.empty()) ++n;
    return n;
}

std::size_t LoadPlan::dueFiles() const {
    std::size_t n = 0;
    for (const PlannedEntry& e : entries_) n += e.files.size();
    return n;
}

}  // namespace korva
