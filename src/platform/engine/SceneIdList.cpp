#include "SceneIdList.h"

#include <algorithm>

namespace korva {

void SceneIdList::emplace(std::uint64_t id, SceneObject* o) {
    if (entries_.empty() || entries_.back().first < id) {
        entries_.emplace_back(id, o);
        return;
    }
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& e, std::uint64_t v) { return e.first < v; });
    if (it != entries_.end() && it->first == id) {
        if (!it->second) --holes_;
        it->second = o;
        return;
    }
    entries_.insert(it, {id, o});
}

void SceneIdList::erase(std::uint64_t id) {
    // What goes is most often what came last (a tap's cells taken back): a
    // look at the last few entries spares a binary search over a list of
    // thousands whose every step misses the cache.
    constexpr std::size_t kTail = 8;
    auto it = entries_.end();
    for (std::size_t back = 0; back < kTail && back < entries_.size(); ++back) {
        auto at = entries_.end() - static_cast<std::ptrdiff_t>(back + 1);
        if (at->first == id) {
            it = at;
            break;
        }
        if (at->first < id) return;  // newer than every entry: not listed
    }
    if (it == entries_.end())
        it = std::lower_bound(entries_.begin(), entries_.end(), id,
                              [](const Entry& e, std::uint64_t v) { return e.first < v; });
    if (it == entries_.end() || it->first != id || !it->second) return;
    it->second = nullptr;
    ++holes_;
    if (holes_ > 32 && holes_ * 2 > entries_.size()) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.second; }),
                       entries_.end());
        holes_ = 0;
    }
}

}  // namespace korva
