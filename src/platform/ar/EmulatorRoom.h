#pragma once
#include <glm/glm.hpp>

#include "platform/gfx/Texture.h"

namespace korva {
class Scene;
class SceneObject;
}  // namespace korva

namespace korva::ar {

// The emulator's virtual room, drawn by the AR camera as if it were the
// camera feed: an old grey tiled floor named "Emulator Ground Plane" at
// y = 0 with a collider, four walls with skirting, a ceiling, a door, a sofa
// and a table, all in the lit shading. Metres; +y up; the world origin is
// where the device started, 2 m from the front wall, looking towards the
// back wall (+z).
class EmulatorRoom {
public:
    static constexpr const char* kGroundName = "Emulator Ground Plane";
    static constexpr const char* kRootName = "Emulator Room";
    static constexpr glm::vec2 kFloorMin{-3.0f, -2.0f};  // x, z
    static constexpr glm::vec2 kFloorMax{3.0f, 6.0f};
    static constexpr float kWallHeight = 2.6f;

    static SceneObject* build(Scene& scene);
    // One metre of the floor texture: 4 x 4 tiles of 25 cm with grout, worn
    // spots and speckle; `seed` varies the wear so repeats do not show.
    static TexturePtr floorTexture(int seed, int size = 256);
};

}  // namespace korva::ar
