#pragma once
#include <nlohmann/json.hpp>

namespace korva {

class Scene;
class SceneObject;

// JSON snapshot of every object of a scene, active or not, in depth-first
// order: path, name, tag, active flags, local and world transforms, component
// type names and, for UI elements, their text, colour and sprite name.
class TreeDump {
public:
    static nlohmann::json scene(const Scene& scene);
    static nlohmann::json object(const SceneObject& object);
};

}  // namespace korva
