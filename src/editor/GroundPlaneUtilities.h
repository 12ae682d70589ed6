#pragma once

namespace korva {

class SceneObject;

enum class Switch { Off, On };

// Helpers the floor placement shares.
class GroundPlaneUtilities {
public:
    // Turns the object about the vertical so its forward axis points at the
    // AR camera, level with the floor. Without an AR camera, or with the
    // camera straight above the object, it stays as it is.
    static void RotateTowardsCamera(SceneObject& object);
    // Every renderer, collider and canvas on the object and below it,
    // inactive ones included.
    static void EnableRendererColliderCanvas(SceneObject& object, Switch enable);
};

}  // namespace korva
