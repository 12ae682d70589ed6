#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace korva {

class SceneObject;

// The objects of one name or tag in a scene, in creation (id) order,
// contiguous so a tag search over thousands of planks walks memory linearly.
// Removal leaves a hole that later compaction closes.
class SceneIdList {
public:
    using Entry = std::pair<std::uint64_t, SceneObject*>;
    void emplace(std::uint64_t id, SceneObject* o);
    void erase(std::uint64_t id);
    bool empty() const { return entries_.size() == holes_; }
    // Objects of one tag lie all over the heap; asking for them a few
    // entries ahead lets a walk over thousands overlap its cache misses.
    template <class F>
    void forEach(F&& f) const {
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (i + kAhead < entries_.size() && entries_[i + kAhead].second)
                __builtin_prefetch(entries_[i + kAhead].second);
            if (SceneObject* o = entries_[i].second; o && !f(o)) return;
        }
    }

private:
    std::vector<Entry> entries_;
    std::size_t holes_ = 0;
};

}  // namespace korva
