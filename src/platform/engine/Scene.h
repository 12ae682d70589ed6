#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "SceneIdList.h"
#include "SceneObject.h"

namespace korva {

class Engine;

// Every object of one loaded scene. Name and tag lookups are served from
// indexes, so they cost the number of objects with that name or tag, not the
// size of the scene.
class Scene {
public:
    Scene(Engine& engine, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    Engine& engine() const { return engine_; }

    SceneObject* create(std::string name, SceneObject* parent = nullptr);
    // Deep copy: children, components (those that support cloning), names,
    // tags, active flags and local transforms. With a parent, the clone keeps
    // the original's local values under the new parent unless keep == Yes.
    SceneObject* instantiate(const SceneObject& original, SceneObject* parent = nullptr,
                             KeepWorld keep = KeepWorld::No);
    // What instantiate(original, &parent) and setName(name) give, named from
    // the start: the copy is never indexed under the original's name.
    SceneObject* instantiateNamed(const SceneObject& original, SceneObject& parent, std::string name);

    // First active object (in creation order) with that name / tag.
    SceneObject* find(std::string_view name) const;
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    // Also inactive ones.
    std::vector<SceneObject*> findAllNamed(std::string_view name) const;

    const std::vector<SceneObject*>& roots() const { return roots_; }
    std::size_t objectCount() const { return objects_.size(); }

    // Components of every object, in the order they were attached; entries of
    // destroyed components are null until the end of the frame.
    const std::vector<Component*>& allComponents() const { return components_; }

    // Every component of type T (or derived), in attach order, destroyed ones
    // excluded at the end of each frame. The list is kept per type from the
    // first query on, so systems that ask each frame pay for the components of
    // that type only, not for the whole scene.
    template <class T>
    const std::vector<Component*>& componentsOfType() const {
        auto key = std::type_index(typeid(T));
        auto it = typed_.find(key);
        if (it == typed_.end()) {
            TypedList list;
            list.matches = +[](Component* c) { return dynamic_cast<T*>(c) != nullptr; };
            for (Component* c : components_)
                if (c && list.matches(c)) list.items.push_back(c);
            it = typed_.emplace(key, std::move(list)).first;
            typedByClass_.clear();  // the new list may take classes seen before
        }
        return it->second.items;
    }
    template <class T>
    std::vector<T*> activeComponents() const {
        std::vector<T*> out;
        for (Component* c : componentsOfType<T>())
            if (c->isActiveAndEnabled()) out.push_back(static_cast<T*>(c));
        return out;
    }
    template <class T>
    T* firstActiveComponent() const {
        for (Component* c : componentsOfType<T>())
            if (c->isActiveAndEnabled()) return static_cast<T*>(c);
        return nullptr;
    }

    void queueDestroy(SceneObject* object);
    void flushDestroyed();
    std::size_t pendingDestroyCount() const { return destroyQueue_.size(); }

    // Frame phases, called by the Engine.
    void runStarts();
    void runUpdates();
    void runLateUpdates();

    // Internal bookkeeping used by SceneObject.
    void registerComponent(Component* c);
    void renamed(SceneObject* o, const std::string& oldName);
    void retagged(SceneObject* o, const std::string& oldTag);
    void reparented(SceneObject* o, SceneObject* oldParent);
    // An object's activity or place in the tree changed. Only under `moved`
    // (null when an object was switched off) can components waiting for
    // their Awake or Start have become due.
    void activationChanged(SceneObject* moved) {
        ++activationEpoch_;
        if (moved) startObjects_.push_back(moved);
    }
    // A component not started yet was enabled: it may now be due.
    void enabledLate(Component* c) { startCandidates_.push_back(c); }
    // Bumped by every change that can change an object's activeInHierarchy.
    std::uint64_t activationEpoch() const { return activationEpoch_; }

private:
    using Index = std::unordered_map<std::string, SceneIdList>;
    static SceneObject* firstActive(const Index& index, std::string_view key);
    SceneObject* cloneTree(const SceneObject& original, SceneObject* parent, CloneMap& map,
                           std::string* name = nullptr);
    void remapClone(SceneObject* copy, const CloneMap& map);
    // `like`: an object of this scene whose name (when `name` is null) and
    // tag the new one takes, so their lists need no lookup.
    SceneObject* createLike(std::string* name, const SceneObject& like, SceneObject* parent);
    SceneObject* createTagged(std::string name, const std::string* tag, SceneObject* parent);
    SceneObject* place(std::unique_ptr<SceneObject> object, SceneObject* parent);
    static void unlist(Index& index, SceneIdList*& list, const std::string& key, std::uint64_t id);
    void destroyNow(SceneObject* root, std::vector<SceneObject*>& freed);
    void compactComponents();
    static void stripDead(std::vector<Component*>& list, const std::vector<Component*>& dead,
                          std::vector<std::size_t>& found);
    struct Due {
        std::uint64_t order;
        Component* component;
    };
    void collectStartCandidates(std::vector<Due>& out);

    Engine& engine_;
    std::string name_;
    std::uint64_t nextId_ = 1;
    // Owned objects; each knows its slot, so a destroy swaps the last one in
    // instead of a map node made and hashed for every object.
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> roots_;
    Index byName_;
    Index byTag_;
    struct TypedList {
        std::vector<Component*> items;
        bool (*matches)(Component*) = nullptr;
    };
    std::vector<Component*> components_;
    std::vector<Component*> updates_;      // components that override Update
    std::vector<Component*> lateUpdates_;  // ... and LateUpdate
    mutable std::unordered_map<std::type_index, TypedList> typed_;
    // For each class of component attached so far, the typed lists it
    // belongs to: a cast tried against every list for every component made
    // a plank's creation pay for the lists of unrelated types.
    // Keyed by the class's type_info address: hashing the type's name for
    // every attached component cost more than the lists it found. A class
    // seen under two addresses just gets two entries with the same lists.
    mutable std::unordered_map<const std::type_info*, std::vector<TypedList*>> typedByClass_;
    // Reused by instantiate, so a clone does not grow a fresh map each time.
    CloneMap cloneScratch_;
    std::uint64_t nextOrder_ = 1;
    // What may have become due for Awake or Start since the last look:
    // components attached or enabled, and objects activated or moved (their
    // subtrees). A frame looks at these, not at every component still waiting.
    std::vector<Component*> startCandidates_;
    std::vector<SceneObject*> startObjects_;
    std::uint64_t walkEpoch_ = 0;
    std::uint64_t lookedUpTo_ = 1;  // attach order of the first component not looked at yet
    std::uint64_t activationEpoch_ = 1;
    std::vector<SceneObject*> destroyQueue_;
    // Destroyed in this flush, still allocated: what compaction takes out.
    std::vector<Component*> dead_;
    bool tearingDown_ = false;
};

}  // namespace korva
