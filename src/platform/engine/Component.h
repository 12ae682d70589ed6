#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Ref.h"
#include "Routine.h"

namespace korva {

class SceneObject;
class Transform;
class Scene;
class Engine;
class CloneMap;

// Behaviour attached to a scene object. The hooks run on the main thread in the
// frame order the Engine documents; a component only receives them while it is
// enabled and its object is active in the hierarchy.
class Component {
public:
    Component() = default;
    // Copying (for clones) carries over only the component's own fields; the
    // copy belongs to no object yet and runs no routines.
    Component(const Component& other) : enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnPostRender() {}  // on components of a camera's object, after that camera drew
    virtual void OnDestroy() {}
    virtual void OnMouseDown() {}   // a press on this object's collider

    // Deep clone support; see Cloneable below.
    virtual std::unique_ptr<Component> cloneComponent() const { return nullptr; }
    // Called on each component of a fresh clone so it can redirect references
    // that pointed into the original subtree to the matching clone objects.
    virtual void remapReferences(const CloneMap&) {}
    // Name shown in tree dumps.
    virtual std::string typeName() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    SceneObject& object() const { return *object_; }
    Transform& transform() const;
    Scene& scene() const;
    Engine& engine() const;

    // Runs the routine at once up to its first wait; it then lives as long as
    // this component (or until it finishes).
    void startRoutine(Routine routine);
    void stopAllRoutines();
    std::size_t runningRoutines() const;

    // Made when first asked for, as an object's: a renderer nobody holds a
    // Ref to needs none.
    const LifeToken& lifeToken() const {
        if (!life_) life_ = std::make_shared<bool>(true);
        return life_;
    }
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

private:
    friend class SceneObject;
    friend class Scene;
    SceneObject* object_ = nullptr;
    // Attach order within the scene: the scene's lists are sorted by it, so
    // it finds a component in them without a scan.
    std::uint64_t order_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    mutable LifeToken life_;
    std::vector<Routine> routines_;
};

// Gives a component deep-clone support by copy construction:
//   class Foo : public Cloneable<Foo> { ... };
template <class Derived, class Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> cloneComponent() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace korva
