#pragma once
#include <optional>

#include <glm/glm.hpp>

#include "RenderTarget.h"
#include "platform/engine/Component.h"

namespace korva {

class Scene;

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0, 0, 1};  // normalised
    glm::vec3 at(float t) const { return origin + direction * t; }
};

enum class ClearFlags { Color, DepthOnly, Nothing };

// Looks along its object's +z (forward) with +y up and +x to the right. Perspective unless
// `orthographic`; `orthographicSize` is half the view height in units.
class Camera : public Cloneable<Camera> {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.05f;
    float farClip = 200.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    ClearFlags clearFlags = ClearFlags::Color;
    glm::vec4 backgroundColor{0.1f, 0.1f, 0.12f, 1.0f};
    int depth = 0;                    // lower draws first
    std::uint32_t cullingMask = ~0u;  // bit per object layer
    RenderTargetPtr targetTexture;    // null: the screen

    glm::mat4 view() const;
    glm::mat4 projection(float aspect) const;
    // Screen points are pixels from the bottom left of a screen of `screen` size.
    Ray screenPointToRay(glm::vec2 point, glm::ivec2 screen) const;
    std::optional<glm::vec3> worldToScreenPoint(const glm::vec3& world, glm::ivec2 screen) const;

    // The first active camera tagged "MainCamera", else the first active one.
    static Camera* main(Scene& scene);

    std::string typeName() const override { return "Camera"; }
};

}  // namespace korva
