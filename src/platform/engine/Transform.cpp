/*
 * Stores a local position, rotation and scale, and derives world values through the owner's
 * parents. Setters change local values and mark the subtree dirty; localToWorld() rebuilds a
 * matrix only when it is next read. World setters convert into the parent's space and go through
 * the local setters, so invalidation happens in one way. A clean node implies clean ancestors,
 * which is what lets markDirty() stop early.
 */
#include "Transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include "SceneObject.h"

namespace korva {

void Transform::markDirty() {
    if (dirty_) return;  // a dirty node's subtree is dirty already
    dirty_ = true;
    for (std::size_t i = 0; i < owner_.childCount(); ++i) owner_.child(i)->transform().markDirty();
}

void Transform::invalidate() {
    dirty_ = false;
    markDirty();
}

// Setting a value an object already has is common (a layout pass re-applies
// every position); skipping it saves invalidating whole subtrees.
void Transform::setLocalPosition(const glm::vec3& p) {
    if (p == localPosition_) return;
    localPosition_ = p;
    // Clearing the flag gets past the early return in markDirty(), so the children are visited
    // even if this node was dirty.
    dirty_ = false;
    markDirty();
}
void Transform::setLocalRotation(const glm::quat& r) {
    glm::quat n = glm::normalize(r);
    // Compared after normalising, as the stored value is a unit quaternion. q and -q turn alike
    // but compare unequal, so that change still invalidates.
    if (n == localRotation_) return;
    localRotation_ = n;
    dirty_ = false;
    markDirty();
}
void Transform::setLocalScale(const glm::vec3& s) {
    if (s == localScale_) return;
    localScale_ = s;
    dirty_ = false;
    markDirty();
}
void Transform::setLocal(const glm::vec3& p, const glm::quat& r, const glm::vec3& s) {
    localPosition_ = p;
    localRotation_ = glm::normalize(r);
    localScale_ = s;
    dirty_ = false;
    markDirty();
}

void Transform::copyLocal(const Transform& other) {
    localPosition_ = other.localPosition_;
    localRotation_ = other.localRotation_;
    localScale_ = other.localScale_;
    dirty_ = false;
    markDirty();
}

const glm::mat4& Transform::localToWorld() const {
    if (!dirty_) return world_;
    // Applied right to left: with scale 2, a quarter turn about z and position (5,0,0), the point
    // (1,0,0) goes to (2,0,0), (0,2,0), then (5,2,0).
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                      glm::scale(glm::mat4(1.0f), localScale_);
    SceneObject* parent = owner_.parent();
    world_ = parent ? parent->transform().localToWorld() * local : local;
    dirty_ = false;
    return world_;
}

glm::vec3 Transform::position() const { return glm::vec3(localToWorld()[3]); }

glm::quat Transform::rotation() const {
    SceneObject* parent = owner_.parent();
    // Multiplied up the chain rather than taken from the matrix, whose axes also carry scale.
    return parent ? parent->transform().rotation() * localRotation_ : localRotation_;
}

glm::vec3 Transform::lossyScale() const {
    SceneObject* parent = owner_.parent();
    return parent ? parent->transform().lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const glm::vec3& world) {
    SceneObject* parent = owner_.parent();
    // Under an unrotated parent at (10,0,0) with scale 2, world (14,0,0) becomes local (2,0,0).
    // The parent's matrix must be invertible.
    setLocalPosition(parent ? parent->transform().inverseTransformPoint(world) : world);
}

void Transform::setRotation(const glm::quat& world) {
    SceneObject* parent = owner_.parent();
    // World rotation is parent times local, so the parent's inverse goes on the left.
    setLocalRotation(parent ? glm::inverse(parent->transform().rotation()) * world : world);
}

glm::vec3 Transform::eulerAngles() const { return glm::degrees(glm::eulerAngles(rotation())); }
void Transform::setEulerAngles(const glm::vec3& d) { setRotation(glm::quat(glm::radians(d))); }
glm::vec3 Transform::localEulerAngles() const { return glm::degrees(glm::eulerAngles(localRotation_)); }
void Transform::setLocalEulerAngles(const glm::vec3& d) { setLocalRotation(glm::quat(glm::radians(d))); }

glm::vec3 Transform::transformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorld() * glm::vec4(local, 1.0f));
}
glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(glm::inverse(localToWorld()) * glm::vec4(world, 1.0f));
}
void Transform::translate(const glm::vec3& delta) { setPosition(position() + delta); }
void Transform::rotate(const glm::vec3& axis, float degrees) {
    // Multiplying on the right turns about the object's own axis; on the left it would be the
    // parent's. The axis must not have zero length.
    setLocalRotation(localRotation_ * glm::angleAxis(glm::radians(degrees), glm::normalize(axis)));
}

}  // namespace korva
