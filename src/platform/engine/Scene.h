#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    template <class T>
    std::vector<T*> activeComponents() const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (c)
                if (auto* t = dynamic_cast<T*>(c); t && c->isActiveAndEnabled()) out.push_back(t);
        return out;
    }
    template <class T>
    T* firstActiveComponent() const {
        for (Component* c : components_)
            if (c)
                if (auto* t = dynamic_cast<T*>(c); t && c->isActiveAndEnabled()) return t;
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

private:
    using Index = std::unordered_map<std::string, std::map<std::uint64_t, SceneObject*>>;
    static SceneObject* firstActive(const Index& index, std::string_view key);
    SceneObject* cloneTree(const SceneObject& original, SceneObject* parent, CloneMap& map);
    void destroyNow(SceneObject* root, std::vector<SceneObject*>& freed);
    void compactComponents();

    Engine& engine_;
    std::string name_;
    std::uint64_t nextId_ = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> roots_;
    Index byName_;
    Index byTag_;
    std::vector<Component*> components_;
    std::vector<Component*> pendingStart_;
    std::vector<SceneObject*> destroyQueue_;
    bool componentsDirty_ = false;
    bool tearingDown_ = false;
};

}  // namespace korva
