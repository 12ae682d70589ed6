#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace korva {

class SceneObject;

// Local position / rotation / scale of a scene object. World values are
// derived from the parent chain on demand and cached; a change marks the
// object and its whole subtree dirty.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& r);
    void setLocalScale(const glm::vec3& s);
    void setLocal(const glm::vec3& p, const glm::quat& r, const glm::vec3& s);
    // Another's local values as they are (a clone's): its rotation is
    // normalised already.
    void copyLocal(const Transform& other);

    glm::vec3 position() const;          // world
    glm::quat rotation() const;          // world
    glm::vec3 lossyScale() const;        // world, ignoring shear
    void setPosition(const glm::vec3& world);
    void setRotation(const glm::quat& world);
    glm::vec3 eulerAngles() const;       // world, degrees
    void setEulerAngles(const glm::vec3& degrees);
    glm::vec3 localEulerAngles() const;  // degrees
    void setLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    const glm::mat4& localToWorld() const;
    glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    glm::vec3 transformPoint(const glm::vec3& local) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& world) const;
    void translate(const glm::vec3& delta);  // world space
    void rotate(const glm::vec3& axis, float degrees);  // around a local axis

    SceneObject& object() const { return owner_; }
    void markDirty();
    // Forces the subtree dirty even if this node already is (after a reparent).
    void invalidate();

private:
    SceneObject& owner_;
    mutable bool dirty_ = true;  // read with world_ by every frame's draw list
    glm::vec3 localPosition_{0.0f};
    glm::vec3 localScale_{1.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable glm::mat4 world_{1.0f};
};

}  // namespace korva
