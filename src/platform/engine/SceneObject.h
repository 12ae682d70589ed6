#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Component.h"
#include "Ref.h"
#include "Transform.h"

namespace korva {

class Scene;
class SceneIdList;

enum class KeepWorld { No, Yes };
enum class IncludeInactive { No, Yes };

// A node of the scene graph. Objects are owned by their Scene; create them
// with Scene::create / Scene::instantiate and end them with destroy().
class SceneObject {
public:
    SceneObject(Scene& scene, std::uint64_t id, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;  // cached until the next activation change in the scene
    void setActive(bool active);

    SceneObject* parent() const { return parent_; }
    void setParent(SceneObject* parent, KeepWorld keep = KeepWorld::No);
    std::size_t childCount() const { return children_.size(); }
    SceneObject* child(std::size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    const std::vector<SceneObject*>& children() const { return children_; }
    std::size_t siblingIndex() const;
    void setSiblingIndex(std::size_t index);
    // Child by name or by a path of names ("Panel/Belag_Content"), active or not.
    SceneObject* findChild(std::string_view path) const;
    std::string path() const;  // "Root/Child/Grandchild"

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        attach(std::move(component));
        return raw;
    }
    void attach(std::unique_ptr<Component> component);

    template <class T>
    T* getComponent() const {
        // Exact type first: far cheaper than a cast through the hierarchy.
        for (auto& c : components_)
            if (typeid(*c) == typeid(T) && !c->destroyed_) return static_cast<T*>(c.get());
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
        return out;
    }
    template <class T>
    T* getComponentInChildren(IncludeInactive inactive = IncludeInactive::No) const {
        if (inactive == IncludeInactive::No && !activeInHierarchy()) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (SceneObject* c : children_)
            if (T* t = c->getComponentInChildren<T>(inactive)) return t;
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, IncludeInactive inactive = IncludeInactive::No) const {
        if (inactive == IncludeInactive::No && !activeInHierarchy()) return;
        for (auto* t : getComponents<T>()) out.push_back(t);
        for (SceneObject* c : children_) c->getComponentsInChildren<T>(out, inactive);
    }
    template <class T>
    T* getComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (T* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Queued: takes effect at the end of the frame, with the whole subtree.
    void destroy();
    bool destroyPending() const { return destroyPending_; }

    Scene& scene() const { return scene_; }
    std::uint64_t id() const { return id_; }
    // Made when first asked for: most objects (a plank's quads) are never
    // held by a Ref, and a token each made every clone pay an allocation.
    const LifeToken& lifeToken() const {
        if (!life_) life_ = std::make_shared<bool>(!freed_);
        return life_;
    }

private:
    friend class Scene;
    // What a walk over thousands of objects reads each frame (activity,
    // parent, layer, then the transform with its cached world matrix) comes
    // first and together, so an object costs three cache lines, not five.
    Scene& scene_;
    mutable std::uint64_t activeEpoch_ = 0;
    SceneObject* parent_ = nullptr;
    int layer_ = 0;
    bool active_ = true;
    bool destroyPending_ = false;
    bool freed_ = false;  // taken out of the scene, its memory not yet
    mutable bool activeCache_ = false;
    Transform transform_{*this};
    std::uint64_t id_;
    std::size_t slot_ = 0;  // where the scene keeps it
    // The scene's lists of this name and of this tag, which hold it.
    SceneIdList* nameList_ = nullptr;
    SceneIdList* tagList_ = nullptr;
    std::uint64_t startWalk_ = 0;  // the scene's last look for due Starts that walked this object
    std::string name_;
    std::string tag_ = "Untagged";
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    mutable LifeToken life_;
};

// Original -> clone mapping handed to Component::remapReferences.
class CloneMap {
public:
    void add(const SceneObject* original, SceneObject* clone) { objects_.push_back({original, clone}); }
    void clear() {
        objects_.clear();
        components_.clear();
    }
    void add(const Component* original, Component* clone) { components_.push_back({original, clone}); }
    SceneObject* find(const SceneObject* original) const;
    Component* find(const Component* original) const;
    // Redirects `ref` when it points into the cloned subtree.
    template <class T>
    void remap(Ref<T>& ref) const {
        T* target = ref.get();
        if (!target) return;
        if constexpr (std::is_base_of_v<SceneObject, T>) {
            if (auto* o = find(target)) ref.reset(static_cast<T*>(o));
        } else {
            if (auto* c = find(static_cast<const Component*>(target))) ref.reset(static_cast<T*>(c));
        }
    }

private:
    std::vector<std::pair<const SceneObject*, SceneObject*>> objects_;
    std::vector<std::pair<const Component*, Component*>> components_;
};

}  // namespace korva
