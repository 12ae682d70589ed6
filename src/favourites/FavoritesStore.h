#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/storage/Preferences.h"

namespace korva {

class SettingsProvider;

// What a grid star shows before it is pressed: white means "not a
// favourite", any other colour means "favourite".
enum class StarShows { NotFavourite, Favourite };

enum class FavouriteChange { Added, Removed, Unchanged };

enum class LogWrites { No, Yes };

// The favourites as the app keeps them twice: the ordered names in
// SettingsProvider (SPFavoriten, AnzahlFavoriten), which every grid and star
// reads, and the numbered entries "Fav_Anzahl", "Fav_0" ... in the
// preferences store, which survive a restart.
//
// Two rules hold after every call, because the write-back stores exactly the
// first AnzahlFavoriten names of the list: no name stands in the list twice,
// and AnzahlFavoriten is the length of the list. Without them a load that
// puts older-format names in front would make the next write-back drop the
// newest stored favourites.
class FavoritesStore {
public:
    static constexpr const char* kCountKey = "Fav_Anzahl";
    static constexpr const char* kEntryPrefix = "Fav_";
    static constexpr const char* kOlderCountKey = "Favorite_Count";
    static constexpr const char* kOlderEntryPrefix = "Favorite_";

    explicit FavoritesStore(Preferences& prefs);
    FavoritesStore(Preferences& prefs, SettingsProvider& state);

    // At app start (the start-up check): appends the names of the older
    // format that are not in the list yet and logs the list. When older keys
    // exist, their names are moved into the current keys, in front of the
    // stored ones and in their order, and the older keys are deleted in the
    // same transaction: a favourite removed later then stays removed instead
    // of coming back from the older keys at the next start.
    void loadOlderFormat();
    // At editor start: appends the stored names that are not in the list yet,
    // in index order. Safe to call as often as wanted.
    void loadStored();

    bool contains(const std::string& name) const;

    // The star of a grid cell decides by what it shows: a white star adds,
    // any other removes. Adding a name already there and removing one that is
    // not there store nothing.
    FavouriteChange toggleByStar(const std::string& name, StarShows shows);
    // The editor's star decides by membership.
    FavouriteChange toggle(const std::string& name);

    // The number of names under "Fav_Anzahl".
    std::int32_t storedCount() const;

private:
    FavouriteChange add(const std::string& name, LogWrites log);
    FavouriteChange remove(const std::string& name);
    bool appendIfMissing(const std::string& name);
    // Stores the whole list in one transaction and drops entries beyond it
    // that an earlier, longer list left behind.
    bool writeBack(LogWrites log, std::vector<PrefWrite> alsoWrite = {});
    void moveOlderFormat(std::int32_t count);

    Preferences& prefs_;
    SettingsProvider& state_;
};

}  // namespace korva
