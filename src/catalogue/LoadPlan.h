#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korva {

class CatalogueStore;
class JsonValue;
class Preferences;

// One picture file a load must fetch: where from, where to, and the key
// that records the entry's "zeit" once the file is stored.
struct PlannedFile {
    std::string url;
    std::string path;
    std::string standKey;
};

// One list entry with the files of it that are due, in fetch order.
struct PlannedEntry {
    enum class Pass { Kategorie, Bodenbelag };
    enum class Fetch { None, First, Again };  // no picture file yet / it is there but something is due
    Pass pass = Pass::Kategorie;
    std::size_t index = 0;
    std::string title;
    std::int32_t zeit = 0;
    Fetch fetch = Fetch::None;
    bool hasPicture = true;  // false: its title names no file, so nothing is stored for it
    std::vector<PlannedFile> files;
};

// What a load of these two lists has to do, worked out from the stored
// files and their stands: a file is due when it is missing, or when it was
// stored for an older "zeit" than its entry has now. Files stored before
// stands were recorded count as of "LetzteAktualisierung". So a load after
// one that partly failed fetches the failed files and the newer entries,
// and nothing that is current. The start-up check asks the same plan
// whether there is anything to offer.
//
// Two entries whose files would have the same name (a covering named like
// a category, two coverings of one title) cannot both be stored: the first
// in list order keeps the file, and one warning names both.
class LoadPlan {
public:
    // What of the preferences a plan depends on, read once on the main
    // thread, so that a plan can be made where the store must not be
    // touched (the load started ahead runs on a thread of its own).
    struct Stands {
        std::int32_t lastLoad = 0;                      // "LetzteAktualisierung"
        std::map<std::string, std::int32_t> pictures;  // every "Bildstand_" key
        static Stands read(const Preferences& prefs);
    };
    // Quiet: the plan says nothing in the log (not even about a name that
    // cannot be a file); the plan the loader makes from the same lists says
    // it, once, as before.
    enum class Logging { Say, Quiet };

    static LoadPlan make(const JsonValue& categories, const JsonValue& coverings, const CatalogueStore& store,
                         const Preferences& prefs);
    static LoadPlan make(const JsonValue& categories, const JsonValue& coverings, const CatalogueStore& store,
                         const Stands& stands, Logging logging = Logging::Say);

    const std::vector<PlannedEntry>& entries() const { return entries_; }
    // Entries with at least one due file.
    std::size_t dueEntries() const;
    std::size_t dueFiles() const;

private:
    std::vector<PlannedEntry> entries_;
};

}  // namespace korva
