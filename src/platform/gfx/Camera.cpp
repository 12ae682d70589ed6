#include "Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Scene.h"

namespace korva {

glm::mat4 Camera::view() const {
    // The camera looks along its +z with its own right (transform().right())
    // on the right of the screen. GL's eye space looks down -z, so the camera
    // frame is mirrored in z; a plain lookAt along +z would put the camera's
    // right on the left and show every picture mirrored.
    const Transform& t = transform();
    glm::mat4 toCamera = glm::mat4_cast(glm::conjugate(t.rotation())) * glm::translate(glm::mat4(1.0f), -t.position());
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * toCamera;
}

glm::mat4 Camera::projection(float aspect) const {
    if (orthographic) {
        float h = orthographicSize, w = h * aspect;
        return glm::ortho(-w, w, -h, h, nearClip, farClip);
    }
    return glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

Ray Camera::screenPointToRay(glm::vec2 point, glm::ivec2 screen) const {
    float w = static_cast<float>(screen.x > 0 ? screen.x : 1), h = static_cast<float>(screen.y > 0 ? screen.y : 1);
    glm::vec2 ndc{point.x / w * 2.0f - 1.0f, point.y / h * 2.0f - 1.0f};
    glm::mat4 inv = glm::inverse(projection(w / h) * view());
    glm::vec4 nearP = inv * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 farP = inv * glm::vec4(ndc, 1.0f, 1.0f);
    glm::vec3 a = glm::vec3(nearP) / nearP.w, b = glm::vec3(farP) / farP.w;
    return {a, glm::normalize(b - a)};
}

std::optional<glm::vec3> Camera::worldToScreenPoint(const glm::vec3& world, glm::ivec2 screen) const {
    float w = static_cast<float>(screen.x > 0 ? screen.x : 1), h = static_cast<float>(screen.y > 0 ? screen.y : 1);
    glm::vec4 clip = projection(w / h) * view() * glm::vec4(world, 1.0f);
    if (clip.w <= 0.0f) return std::nullopt;
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return glm::vec3((ndc.x + 1.0f) * 0.5f * w, (ndc.y + 1.0f) * 0.5f * h, clip.w);
}

Camera* Camera::main(Scene& scene) {
    for (SceneObject* o : scene.findAllWithTag("MainCamera"))
        if (auto* c = o->getComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
    return scene.firstActiveComponent<Camera>();
}

}  // namespace korva
