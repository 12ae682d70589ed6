#include "LoadPlan.h"

#include <limits>
#include <map>
#include <set>

#include "CatalogueEntry.h"
#include "CatalogueStore.h"
#include "platform/engine/Log.h"
#include "platform/json/JsonValue.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"

namespace korva {
namespace {

std::string describe(PlannedEntry::Pass pass, const std::string& title) {
    return std::string(pass == PlannedEntry::Pass::Kategorie ? "Kategorie" : "Bodenbelag") + " \"" + title + "\"";
}

// Which entry holds which file name, in list order.
class Claims {
public:
    // True when `who` may store `path`; the first collision of two entries
    // is said once for the whole run of the app, not at every plan.
    bool claim(const std::string& path, const std::string& who) {
        auto [it, fresh] = owners_.emplace(path, who);
        if (fresh || it->second == who) return true;
        static std::set<std::string> said;
        if (said.insert(it->second + "\n" + who).second)
            Log::warning("Zwei Einträge landen in derselben Bilddatei " + path + ": " + it->second + " und " + who +
                         "; gespeichert wird nur " + it->second);
        return false;
    }

private:
    std::map<std::string, std::string> owners_;
};

class Planner {
public:
    Planner(const CatalogueStore& store, const Preferences& prefs)
        : store_(store), prefs_(prefs), lastLoad_(prefs.getInt(CatalogueStore::kLetzteAktualisierung)) {}

    // Adds the file to the entry when it is the entry's to store and due.
    void consider(PlannedEntry& entry, const std::string& who, const std::string& url, const std::string& path) {
        if (!claims_.claim(path, who)) return;
        std::string key = store_.standKey(path);
        bool exists = DataFolder::exists(path);
        std::int64_t stand = std::numeric_limits<std::int64_t>::min();
        if (prefs_.hasKey(key)) {
            stand = prefs_.getInt(key);
        } else if (exists) {
            stand = lastLoad_;
        }
        if (!exists || stand < entry.zeit) entry.files.push_back({url, path, std::move(key)});
    }

    static void classify(PlannedEntry& entry, const std::string& picture) {
        if (entry.files.empty()) return;
        entry.fetch = DataFolder::exists(picture) ? PlannedEntry::Fetch::Again : PlannedEntry::Fetch::First;
    }

    const CatalogueStore& store() const { return store_; }

private:
    const CatalogueStore& store_;
    const Preferences& prefs_;
    std::int32_t lastLoad_;
    Claims claims_;
};

}  // namespace

LoadPlan LoadPlan::make(const JsonValue& categories, const JsonValue& coverings, const CatalogueStore& store,
                        const Preferences& prefs) {
    LoadPlan plan;
    Planner planner(store, prefs);
    for (std::size_t i = 0; i < categories.size(); ++i) {
        CategoryEntry source = CategoryEntry::read(categories.at(i));
        PlannedEntry entry;
        entry.pass = PlannedEntry::Pass::Kategorie;
        entry.index = i;
        entry.title = source.title;
        entry.zeit = source.zeit;
        auto picture = store.picturePath(source.title);
        entry.hasPicture = picture.has_value();
        if (picture) {
            planner.consider(entry, describe(entry.pass, entry.title), source.imgurl, *picture);
            Planner::classify(entry, *picture);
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
        auto picture = store.picturePath(source.title);
        entry.hasPicture = picture.has_value();
        if (picture) {
            const std::string who = describe(entry.pass, entry.title);
            planner.consider(entry, who, source.detailUrl, *picture);
            for (const TextureDownload& texture : source.textureDownloads()) {
                auto file =
                    store.texturePath(source.width, source.height, source.category, source.title, texture.element);
                if (file) planner.consider(entry, who, texture.url, *file);
            }
            Planner::classify(entry, *picture);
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
