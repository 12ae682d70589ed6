/*
 * Keeps the favourites list in memory and its numbered entries in the preferences in step. Loading
 * only appends names that are missing; add and remove load first, change the list, refresh
 * AnzahlFavoriten and then write the whole list through writeBack in one batch. Names in the older
 * key format go the same way once, with the deletion of their keys in that batch. The object holds
 * just two references, so it can be made for a single call.
 */
#include "FavoritesStore.h"

#include <algorithm>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/storage/Preferences.h"
#include "shell/SettingsProvider.h"

namespace korva {
namespace {

// entryKey("Fav_", 3) gives "Fav_3".
std::string entryKey(const char* prefix, std::int32_t index) { return prefix + std::to_string(index); }

}  // namespace

FavoritesStore::FavoritesStore(Preferences& prefs) : FavoritesStore(prefs, SettingsProvider::GetInstance()) {}

// Both references are kept, so the preferences and the state must outlive this object.
FavoritesStore::FavoritesStore(Preferences& prefs, SettingsProvider& state) : prefs_(prefs), state_(state) {}

bool FavoritesStore::contains(const std::string& name) const {
    const auto& list = state_.SPFavoriten;
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A negative stored count is taken as 0, so the loops over the entries do not run.
std::int32_t FavoritesStore::storedCount() const { return std::max(0, prefs_.getInt(kCountKey)); }

// Names enter the list only here within this class, which is what keeps it free of duplicates.
bool FavoritesStore::appendIfMissing(const std::string& name) {
    if (contains(name)) return false;
    state_.SPFavoriten.push_back(name);
    return true;
}

void FavoritesStore::loadOlderFormat() {
    std::int32_t count = prefs_.getInt(kOlderCountKey);
    Log::warning(std::to_string(count));
    // The presence of the count key decides, not its value: with a count of 0 no name is taken
    // over, but the older keys are still retired.
    if (prefs_.hasKey(kOlderCountKey)) moveOlderFormat(count);
    state_.AnzahlFavoriten = static_cast<std::int32_t>(state_.SPFavoriten.size());

    if (state_.SPFavoriten.empty()) Log::warning("Liste leer!");
    for (std::size_t i = 0; i < state_.SPFavoriten.size(); ++i)
        Log::warning("Fav." + std::to_string(i) + ": " + state_.SPFavoriten[i]);
}

void FavoritesStore::moveOlderFormat(std::int32_t count) {
    // A slot the older build never wrote holds no name; an empty favourite
    // would only show as a blank tile.
    for (std::int32_t j = 0; j < count; ++j) {
        const std::string key = entryKey(kOlderEntryPrefix, j);
        if (prefs_.hasKey(key)) appendIfMissing(prefs_.getString(key));
    }
    // Comes after the older names so that they stand in front: starting from an empty list, older
    // A, B and stored B, C give A, B, C.
    loadStored();

    std::vector<PrefWrite> retire{PrefWrite::remove(kOlderCountKey)};
    const std::string prefix = kOlderEntryPrefix;
    // Goes through the keys that exist instead of counting up, so numbered entries beyond the
    // older count are removed too.
    for (const std::string& key : prefs_.keys()) {
        // The prefix must be followed by digits alone: "Favorite_12" matches, while
        // "Favorite_Count", which shares the prefix, does not and is retired by its own entry
        // above.
        bool numbered = key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
                        key.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
        if (numbered) retire.push_back(PrefWrite::remove(key));
    }
    // All or nothing: if the store refuses, the older keys are still there
    // and the next start moves them again.
    if (writeBack(LogWrites::No, std::move(retire)))
        Log::info("Ältere Favoriten übernommen: " + std::to_string(state_.SPFavoriten.size()) + " Namen");
}

// Repeating this changes nothing, as names already in the list are skipped and keep their place.
void FavoritesStore::loadStored() {
    std::int32_t count = storedCount();
    for (std::int32_t i = 0; i < count; ++i) appendIfMissing(prefs_.getString(entryKey(kEntryPrefix, i)));
    state_.AnzahlFavoriten = static_cast<std::int32_t>(state_.SPFavoriten.size());
}

// `shows` is the state before the press, so a star that was white asks for an add.
FavouriteChange FavoritesStore::toggleByStar(const std::string& name, StarShows shows) {
    return shows == StarShows::NotFavourite ? add(name, LogWrites::Yes) : remove(name);
}

FavouriteChange FavoritesStore::toggle(const std::string& name) {
    return contains(name) ? remove(name) : add(name, LogWrites::No);
}

// Both changes first take in the stored names: a run in which the editor has
// not started yet holds only the older names, and writing that list back
// would wipe the stored favourites.
FavouriteChange FavoritesStore::add(const std::string& name, LogWrites log) {
    loadStored();
    // Nothing is written for a name already known, whether it was in memory or has just come in
    // from the store.
    if (!appendIfMissing(name)) return FavouriteChange::Unchanged;
    state_.AnzahlFavoriten = static_cast<std::int32_t>(state_.SPFavoriten.size());
    writeBack(log);
    return FavouriteChange::Added;
}

FavouriteChange FavoritesStore::remove(const std::string& name) {
    // Without this load, a name that so far exists only in the store would not be found and would
    // stay a favourite.
    loadStored();
    auto& list = state_.SPFavoriten;
    auto it = std::find(list.begin(), list.end(), name);
    if (it == list.end()) return FavouriteChange::Unchanged;
    list.erase(it);
    state_.AnzahlFavoriten = static_cast<std::int32_t>(list.size());
    writeBack(LogWrites::No);
    return FavouriteChange::Removed;
}

bool FavoritesStore::writeBack(LogWrites log, std::vector<PrefWrite> alsoWrite) {
    const auto& list = state_.SPFavoriten;
    const auto count = static_cast<std::int32_t>(list.size());
    // Read before the batch replaces the count, since it tells how far the old entries reach.
    const std::int32_t before = storedCount();

    std::vector<PrefWrite> writes;
    writes.push_back(PrefWrite::setInt(kCountKey, count));
    for (std::int32_t i = 0; i < count; ++i)
        writes.push_back(PrefWrite::setString(entryKey(kEntryPrefix, i), list[static_cast<std::size_t>(i)]));
    // Taking A out of A, B, C writes count 2, Fav_0 = B and Fav_1 = C, and this loop removes the
    // leftover Fav_2.
    for (std::int32_t i = count; i < before; ++i) writes.push_back(PrefWrite::remove(entryKey(kEntryPrefix, i)));
    // The extra writes join the same batch, so the older keys vanish only together with the new
    // entries being stored.
    for (PrefWrite& w : alsoWrite) writes.push_back(std::move(w));

    if (!prefs_.writeBatch(writes)) {
        Log::error("Favoriten konnten nicht gespeichert werden");
        return false;
    }
    if (log == LogWrites::Yes)
        for (std::int32_t i = 0; i < count; ++i) Log::info(entryKey(kEntryPrefix, i) + " gespeichert");
    return true;
}

}  // namespace korva
