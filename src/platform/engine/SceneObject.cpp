/*
 * Keeps an object's place in the scene tree consistent: parent pointer and child lists, name and
 * tag, inherited activity and attached components. Renaming, retagging and reparenting first
 * update the object's own fields, then tell the Scene, passing along the old value. Activity is
 * cached against the scene's epoch number, while cached world matrices are dropped through the
 * Transform. CloneMap's lookups let references inside a copied subtree be pointed at the copies.
 */
#include "SceneObject.h"

#include <algorithm>

#include "Scene.h"

namespace korva {

SceneObject::SceneObject(Scene& scene, std::uint64_t id, std::string name)
    : scene_(scene), id_(id), name_(std::move(name)) {}

SceneObject::~SceneObject() {
    // Null unless lifeToken() was ever called. Holders share the bool, so they can still read it
    // once this object is gone.
    if (life_) *life_ = false;
}

void SceneObject::setName(std::string name) {
    if (name == name_) return;
    std::string old = std::move(name_);
    name_ = std::move(name);
    scene_.renamed(this, old);
}

void SceneObject::setTag(std::string tag) {
    if (tag == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(tag);
    scene_.retagged(this, old);
}

bool SceneObject::activeInHierarchy() const {
    std::uint64_t epoch = scene_.activationEpoch();
    if (activeEpoch_ == epoch) return activeCache_;
    // An inactive object stops the climb here. Otherwise the recursion fills the ancestors' caches
    // too, so siblings asked later in the same epoch stop at their parent.
    activeCache_ = active_ && (!parent_ || parent_->activeInHierarchy());
    activeEpoch_ = epoch;
    return activeCache_;
}

void SceneObject::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    scene_.activationChanged(active ? this : nullptr);
}

void SceneObject::setParent(SceneObject* parent, KeepWorld keep) {
    if (parent == parent_ || parent == this) return;
    // Parent walks such as path() and activeInHierarchy() end only at a null parent, so a loop
    // would keep them running forever.
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // The world values are needed only to keep them; reading them would
    // compute this object's world matrix for every clone put in place.
    glm::vec3 worldPos{0.0f}, worldScale{1.0f};
    glm::quat worldRot{1.0f, 0.0f, 0.0f, 0.0f};
    if (keep == KeepWorld::Yes) {
        worldPos = transform_.position();
        worldRot = transform_.rotation();
        worldScale = transform_.lossyScale();
    }
    SceneObject* old = parent_;
    if (old) old->children_.erase(std::remove(old->children_.begin(), old->children_.end(), this), old->children_.end());
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    scene_.reparented(this, old);
    // Inherited activity depends on the ancestors, so it can change although active_ did not.
    scene_.activationChanged(this);
    transform_.invalidate();
    if (keep == KeepWorld::Yes) {
        transform_.setRotation(worldRot);
        glm::vec3 parentScale = parent_ ? parent_->transform().lossyScale() : glm::vec3(1.0f);
        // World scale 2 under a parent scale of 4 becomes local 0.5. On an axis where the parent's
        // scale is 0, the world value is kept as the local one.
        glm::vec3 safe = glm::vec3(parentScale.x == 0 ? 1 : parentScale.x, parentScale.y == 0 ? 1 : parentScale.y,
                                   parentScale.z == 0 ? 1 : parentScale.z);
        transform_.setLocalScale(worldScale / safe);
        transform_.setPosition(worldPos);
    }
}

std::size_t SceneObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_.roots();
    auto it = std::find(list.begin(), list.end(), this);
    return static_cast<std::size_t>(it - list.begin());
}

void SceneObject::setSiblingIndex(std::size_t index) {
    if (!parent_) return;
    auto& list = parent_->children_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The index counts places after removal: in A, B, C, moving A to 1 gives B, A, C, and 9 is cut
    // to 2, the end.
    index = std::min(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), this);
}

SceneObject* SceneObject::findChild(std::string_view path) const {
    const SceneObject* node = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        // The first child of that name wins and there is no going back: if it lacks the rest of
        // the path, a later namesake is not tried.
        for (SceneObject* c : node->children_)
            if (c->name_ == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        node = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return node == this ? nullptr : const_cast<SceneObject*>(node);
}

std::string SceneObject::path() const {
    std::string p = name_;
    for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

void SceneObject::attach(std::unique_ptr<Component> component) {
    // Set before registration, so the scene receives a component that already knows its object.
    component->object_ = this;
    Component* raw = component.get();
    components_.push_back(std::move(component));
    scene_.registerComponent(raw);
}

void SceneObject::destroy() { scene_.queueDestroy(this); }

SceneObject* CloneMap::find(const SceneObject* original) const {
    for (auto& [o, c] : objects_)
        if (o == original) return c;
    // Null means the target lies outside the copied subtree; remap() then leaves the reference
    // alone.
    return nullptr;
}
Component* CloneMap::find(const Component* original) const {
    for (auto& [o, c] : components_)
        if (o == original) return c;
    return nullptr;
}

}  // namespace korva
